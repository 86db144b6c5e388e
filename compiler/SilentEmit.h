// The emit operations that write nothing, written once for the parsers that
// compile for something other than code: the Doxygen summary, the line list
// and filter texts. Each of them overrides again what it does write; no
// virtual operation is added, so the slot order stays that of Base.
#pragma once

#include <cstdint>

#include "compiler/CompilerParser.h"

namespace compiler {

template <typename Base>
class SilentEmit : public Base {
public:
  using Base::Base;

  int32_t EmitVariableAccess(int32_t, int32_t, int32_t, int32_t, int32_t) override { return 0; }
  int32_t EmitAssembly(const char*, int32_t) override { return 0; }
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
  int32_t EmitLocalized(const char*, int32_t, const char*, int32_t, const char*, int32_t) override { return 0; }
  int32_t EmitFunction(const char*, int32_t, int32_t, int32_t, int32_t) override { return 0; }
  int32_t EmitEndFunction() override { return 0; }
  int32_t EmitParameter(const char*, int32_t, int32_t, int32_t) override { return 0; }
  int32_t EmitIdent(Output*, const char*, int32_t) override { return 0; }
  int32_t EmitDisableLogging() override { return 0; }
  int32_t EmitEndOfFile() override { return 0; }
  int32_t EmitCollected(StringOutput*) override { return 0; }
  int32_t WriteQuoted(const char*, int32_t, int32_t) override { return 0; }
};

}  // namespace compiler
