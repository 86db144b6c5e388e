#include "compiler/CompilerParser.h"

CompilerParser::CompilerParser(Tokenizer* tokenizer, ExternalCallManager* builtins,
                               CompilerApplication* application, int32_t defaultFunctionFlags,
                               int32_t parserMode)
    : Parser(tokenizer, application, parserMode == 1), builtins(builtins),
      defaultFunctionFlags(defaultFunctionFlags), parserMode(parserMode) {}

// Tags are recognised and checked here; the code of each tag is not yet
// generated, so a tag fails the compile instead of vanishing.
int32_t CompilerParser::HandleTag(int32_t id, int32_t end, int32_t, int32_t, const char*) {
  if (!end) {
    currentTag = id;
    return 0;
  }
  String message("Internal error: Unimplemented tag number ");
  message += id;
  return Report(113, message);
}

int32_t CompilerParser::CompileTag(int32_t) {
  if (currentTag == -1) return 0;
  String message("Internal error: Unimplemented tag number ");
  message += currentTag;
  currentTag = -1;
  return Report(113, message);
}

int32_t CompilerParser::ResetExpression() { return 0; }
int32_t CompilerParser::BeginAttributeExpression() { return 0; }
int32_t CompilerParser::EndExpression() { return 0; }
int32_t CompilerParser::EndAttributeExpression() { return 0; }
int32_t CompilerParser::HandleAttributeName(const char*, int32_t) { return 0; }
int32_t CompilerParser::HandleAttributeValue(const char*, int32_t) { return 0; }
int32_t CompilerParser::EmitText(const char*, int32_t) { return 0; }
int32_t CompilerParser::EmitTextCompressed(const char*, int32_t) { return 0; }
int32_t CompilerParser::VariableOperand(const char*, int32_t, int32_t, const char*, int32_t,
                                        const char*, int32_t) {
  return 0;
}
int32_t CompilerParser::HandleOperator(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t CompilerParser::OpenParenthesis() { return 0; }
int32_t CompilerParser::BeginCall(const char*, int32_t, int32_t) { return 0; }
int32_t CompilerParser::CloseParenthesis() { return 0; }
int32_t CompilerParser::StringOperand(const char*, int32_t) { return 0; }
int32_t CompilerParser::IntegerOperand(const char*, int32_t) { return 0; }
int32_t CompilerParser::FloatOperand(const char*, int32_t) { return 0; }
int32_t CompilerParser::ConstantOperand(const char*, int32_t) { return 0; }
int32_t CompilerParser::BeginFile() { return 0; }
int32_t CompilerParser::EndOfFile(int32_t status) { return status; }
int32_t CompilerParser::VariableIndex(const char*, int32_t, int32_t) { return 0; }
int32_t CompilerParser::EmitVariableAccess(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t CompilerParser::DropOperand() { return 0; }
int32_t CompilerParser::EmitAssembly(const char*, int32_t) { return 0; }
void CompilerParser::SetLastFile() { lastFile = 1; }
