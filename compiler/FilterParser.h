// Compiles a filter or call text for its diagnostics only: it writes
// nothing, and the functions the text calls become calls of its parent.
#pragma once

#include "compiler/CompilerParser.h"
#include "compiler/SilentEmit.h"

namespace compiler {

class FilterParser : public SilentEmit<CompilerParser> {
public:
  FilterParser(CompilerParser* parent, FunctionTable* calledFunctions);

  int32_t HandleOperator(int32_t id, int32_t precedence, int32_t arity, int32_t operatorClass,
                         int32_t flags) override;
  int32_t BeginCall(const char* text, int32_t length, int32_t inlineCall) override;
  int32_t StringOperand(const char* text, int32_t length) override;
  int32_t EndOfFile(int32_t status) override { return status; }
  int32_t EmitTextWith(const char*, int32_t, int32_t) override { return 0; }
  CompilerOutput* SwapOutput(CompilerOutput*) override { return nullptr; }
  void SetLastFile() override {}
  CompilerOutput* CurrentOutput() override { return nullptr; }

private:
  CompilerParser* owner;
  FunctionTable* ownerCalls;  // not owning: the records entered there are kept here
  List<Function_Resolution_Info> entered{true};
};

}  // namespace compiler
