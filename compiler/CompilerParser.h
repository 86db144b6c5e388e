// The compiler proper over the parser core: turns tags, attributes and
// expressions into code through its emit operations.
#pragma once

#include <cstdint>

#include "compiler/Parser.h"

class ExternalCallManager;

class CompilerParser : public Parser {
public:
  CompilerParser(Tokenizer* tokenizer, ExternalCallManager* builtins,
                 CompilerApplication* application, int32_t defaultFunctionFlags,
                 int32_t parserMode);

  int32_t ResetExpression() override;
  int32_t BeginAttributeExpression() override;
  int32_t EndExpression() override;
  int32_t EndAttributeExpression() override;
  int32_t HandleTag(int32_t id, int32_t end, int32_t firstCount, int32_t secondCount,
                    const char* name) override;
  int32_t HandleAttributeName(const char* text, int32_t length) override;
  int32_t HandleAttributeValue(const char* text, int32_t length) override;
  int32_t CompileTag(int32_t flag) override;
  int32_t EmitText(const char* text, int32_t length) override;
  int32_t EmitTextCompressed(const char* text, int32_t length) override;
  int32_t VariableOperand(const char* name, int32_t nameLength, int32_t scope, const char* alias,
                          int32_t aliasLength, const char* text, int32_t length) override;
  int32_t HandleOperator(int32_t id, int32_t precedence, int32_t arity, int32_t operatorClass,
                         int32_t flags) override;
  int32_t OpenParenthesis() override;
  int32_t BeginCall(const char* text, int32_t length, int32_t inlineCall) override;
  int32_t CloseParenthesis() override;
  int32_t StringOperand(const char* text, int32_t length) override;
  int32_t IntegerOperand(const char* text, int32_t length) override;
  int32_t FloatOperand(const char* text, int32_t length) override;
  int32_t ConstantOperand(const char* text, int32_t length) override;
  int32_t BeginFile() override;
  int32_t EndOfFile(int32_t status) override;
  int32_t VariableIndex(const char* name, int32_t length, int32_t scope) override;
  int32_t EmitVariableAccess(int32_t pop, int32_t index, int32_t scope, int32_t alias,
                             int32_t reference) override;
  int32_t DropOperand() override;
  int32_t EmitAssembly(const char* text, int32_t length) override;

  // The next input is the last one: the end-of-compile work runs at its end.
  virtual void SetLastFile();

protected:
  ExternalCallManager* builtins;
  int32_t defaultFunctionFlags;
  int32_t parserMode;
  int32_t currentTag = -1;
  int32_t lastFile = 0;
};
