#include "compiler/FilterParser.h"

#include "compiler/OperatorLookup.h"
#include "compiler/Tokenizer.h"

namespace compiler {

// Its own constants and variables: nothing it numbers reaches an output.
// It has the parent's settings but no application: nothing it finds is printed.
FilterParser::FilterParser(CompilerParser* parent, FunctionTable* calledFunctions)
    : SilentEmit<CompilerParser>(nullptr, parent->Settings(), nullptr, 1), owner(parent),
      ownerCalls(calledFunctions) {}

int32_t FilterParser::HandleOperator(int32_t id, int32_t precedence, int32_t arity,
                                     int32_t operatorClass, int32_t flags) {
  // Increment and decrement need a newer engine in the parent's program.
  if (id == Op_Increment || id == Op_Decrement) {
    if (int32_t result = owner->EmitVersion(1, 9)) return result;
  }
  return CompilerParser::HandleOperator(id, precedence, arity, operatorClass, flags);
}

// A function the filter calls is declared by the parent like one it calls
// itself; line -1 keeps it out of the parent's argument count checks.
int32_t FilterParser::BeginCall(const char* text, int32_t length, int32_t inlineCall) {
  if (!inlineCall && !owner->Suspended() && !ownerCalls->Find(text, length)) {
    auto* call = new Function_Resolution_Info(-1, text, length, owner->FileName());
    entered.Insert(call, ListPosition::Back);
    ownerCalls->Insert(call);
  }
  return CompilerParser::BeginCall(text, length, inlineCall);
}

int32_t FilterParser::StringOperand(const char*, int32_t) {
  CountOperand(Class_Text);
  return 0;
}

int32_t CompilerParser::CompileFilter(const char* text, int32_t length, const char* name) {
  if (!filterParser) filterParser.reset(new FilterParser(this, &calledFunctions));
  Tokenizer tokenizer(text, length, length > 0 && text[0] == '{' ? 0 : 1);
  filterParser->SetTokenizer(&tokenizer);
  int32_t result = filterParser->Parse();
  int32_t line = filterParser->CurrentLine();
  // The blocks the text opened end with it.
  for (Stack<Resolution_Info>& open : filterParser->blocks) open.Clear();
  filterParser->SetTokenizer(nullptr);
  if (!result) return 0;
  if (line != 1) return Report<Diag::FilterFailedAtLine>(name, line, filterParser->ErrorText());
  return Report<Diag::FilterFailed>(name, filterParser->ErrorText());
}

}  // namespace compiler
