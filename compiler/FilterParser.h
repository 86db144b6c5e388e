// Compiles a filter or call text for its diagnostics only: it writes
// nothing, and the functions the text calls become calls of its parent.
#pragma once

#include "compiler/CompilerParser.h"

namespace compiler {

class FilterParser : public CompilerParser {
public:
  FilterParser(CompilerParser* parent, FunctionTable* calledFunctions);

  int32_t HandleOperator(int32_t id, int32_t precedence, int32_t arity, int32_t operatorClass,
                         int32_t flags) override;
  int32_t BeginCall(const char* text, int32_t length, int32_t inlineCall) override;
  int32_t StringOperand(const char* text, int32_t length) override;
  int32_t EndOfFile(int32_t status) override { return status; }
  int32_t EmitVariableAccess(int32_t, int32_t, int32_t, int32_t, int32_t) override { return 0; }
  int32_t EmitAssembly(const char*, int32_t) override { return 0; }
  int32_t EmitTextWith(const char*, int32_t, int32_t) override { return 0; }
  int32_t WriteLabelName(int32_t, int32_t) override { return 0; }
  int32_t EmitString(Output*, const char*, int32_t, int32_t, int32_t) override { return 0; }
  int32_t EmitVariable(Output*, const char*, int32_t, int32_t, int32_t) override { return 0; }
  int32_t EmitLabel(int32_t, int32_t) override { return 0; }
  int32_t EmitJump(int32_t, int32_t, int32_t) override { return 0; }
  int32_t EmitJumpCount(int32_t, int32_t, int32_t, int32_t) override { return 0; }
  int32_t EmitOperandText(int32_t, const char*, int32_t, int32_t) override { return 0; }
  int32_t EmitOpcode(int32_t, int32_t = 0, int32_t = 0) override { return 0; }
  int32_t EmitOpcodeDouble(int32_t, double) override { return 0; }
  int32_t EmitVersion(int32_t, int32_t) override { return 0; }
  int32_t EmitLocalized(const char*, int32_t, const char*, int32_t, const char*,
                        int32_t) override {
    return 0;
  }
  int32_t EmitFunction(const char*, int32_t, int32_t, int32_t, int32_t) override { return 0; }
  int32_t EmitEndFunction() override { return 0; }
  int32_t EmitParameter(const char*, int32_t, int32_t, int32_t) override { return 0; }
  int32_t EmitIdent(Output*, const char*, int32_t) override { return 0; }
  int32_t EmitDisableLogging() override { return 0; }
  int32_t EmitEndOfFile() override { return 0; }
  CompilerOutput* SwapOutput(CompilerOutput*) override { return nullptr; }
  int32_t EmitCollected(StringOutput*) override { return 0; }
  int32_t WriteQuoted(const char*, int32_t, int32_t) override { return 0; }
  void SetLastFile() override {}
  CompilerOutput* CurrentOutput() override { return nullptr; }

private:
  CompilerParser* owner;
  FunctionTable* ownerCalls;  // not owning: the records entered there are kept here
  List<Function_Resolution_Info> entered{true};
};

}  // namespace compiler
