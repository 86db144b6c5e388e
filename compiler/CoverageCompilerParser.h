// Writes the line list: the source lines for which code is generated, one
// decimal number and LF per line, ascending.
#pragma once

#include "compiler/CompilerOutput.h"
#include "compiler/FileCompilerParser.h"
#include "compiler/SilentEmit.h"
#include "framework/SplayTree.h"

namespace compiler {

class CoverageCompilerParser : public SilentEmit<FileCompilerParser> {
public:
  CoverageCompilerParser(CompilerOutput* output, const CompileSettings& settings,
                         CompilerApplication* application);
  ~CoverageCompilerParser() override;

  int32_t CompileTag(int32_t flag) override;
  int32_t EndOfFile(int32_t) override { return 0; }
  int32_t CommentText(const char*, int32_t) override { return 0; }
  int32_t EmitJump(int32_t, int32_t, int32_t) override;
  int32_t EmitJumpCount(int32_t, int32_t, int32_t, int32_t) override;
  int32_t EmitOperandText(int32_t, const char*, int32_t, int32_t) override;
  int32_t EmitOpcode(int32_t opcode, int32_t operand1 = 0, int32_t operand2 = 0) override;
  int32_t EmitOpcodeDouble(int32_t, double) override;
  int32_t EmitEndOfFile() override;
  // Declarations of the code that sub-parsers compile go nowhere.
  CompilerOutput* CurrentOutput() override { return &silent; }

private:
  NullCompilerOutput silent;
  SplayTree<int, int> lines{true};
};

}  // namespace compiler
