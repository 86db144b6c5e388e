// Writes the line list: the source lines for which code is generated, one
// decimal number and LF per line, ascending.
#pragma once

#include "compiler/CompilerOutput.h"
#include "compiler/FileCompilerParser.h"
#include "framework/SplayTree.h"

namespace compiler {

class CoverageCompilerParser : public FileCompilerParser {
public:
  CoverageCompilerParser(CompilerOutput* output, ExternalCallManager* builtins,
                         CompilerApplication* application, int32_t defaultFunctionFlags);
  ~CoverageCompilerParser() override;

  int32_t CompileTag(int32_t flag) override;
  int32_t EndOfFile(int32_t) override { return 0; }
  int32_t CommentText(const char*, int32_t) override { return 0; }
  int32_t EmitVariableAccess(int32_t, int32_t, int32_t, int32_t, int32_t) override { return 0; }
  int32_t EmitAssembly(const char*, int32_t) override { return 0; }
  int32_t WriteLabelName(int32_t, int32_t) override { return 0; }
  int32_t EmitString(Output*, const char*, int32_t, int32_t, int32_t) override { return 0; }
  int32_t EmitVariable(Output*, const char*, int32_t, int32_t, int32_t) override { return 0; }
  int32_t EmitLabel(int32_t, int32_t) override { return 0; }
  int32_t EmitJump(int32_t, int32_t, int32_t) override;
  int32_t EmitJumpCount(int32_t, int32_t, int32_t, int32_t) override;
  int32_t EmitOperandText(int32_t, const char*, int32_t, int32_t) override;
  int32_t EmitOpcode(int32_t opcode, int32_t operand1 = 0, int32_t operand2 = 0) override;
  int32_t EmitOpcodeDouble(int32_t, double) override;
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
  int32_t EmitEndOfFile() override;
  int32_t EmitCollected(StringOutput*) override { return 0; }
  int32_t WriteQuoted(const char*, int32_t, int32_t) override { return 0; }
  // Declarations of the code that sub-parsers compile go nowhere.
  CompilerOutput* CurrentOutput() override { return &silent; }

private:
  NullCompilerOutput silent;
  SplayTree<int, int> lines{true};
};

}  // namespace compiler
