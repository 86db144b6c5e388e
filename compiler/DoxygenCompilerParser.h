// Writes a pseudo-C summary of a source file for Doxygen: the top-level
// comments and one declaration per function; no code.
#pragma once

#include "compiler/CompilerOutput.h"
#include "compiler/FileCompilerParser.h"

namespace compiler {

class DoxygenCompilerParser : public FileCompilerParser {
public:
  DoxygenCompilerParser(CompilerOutput* output, ExternalCallManager* builtins,
                        CompilerApplication* application);
  ~DoxygenCompilerParser() override;

  int32_t EndOfFile(int32_t) override { return 0; }
  int32_t CommentText(const char* text, int32_t length) override;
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
  int32_t EmitLocalized(const char*, int32_t, const char*, int32_t, const char*,
                        int32_t) override {
    return 0;
  }
  int32_t EmitFunction(const char* name, int32_t length, int32_t qualifiers,
                       int32_t standardLevel, int32_t errorLevel) override;
  int32_t EmitEndFunction() override;
  int32_t EmitParameter(const char* name, int32_t length, int32_t index, int32_t byValue) override;
  int32_t EmitIdent(Output*, const char*, int32_t) override { return 0; }
  int32_t EmitDisableLogging() override { return 0; }
  int32_t EmitEndOfFile() override { return 0; }
  int32_t EmitCollected(StringOutput*) override { return 0; }
  int32_t WriteQuoted(const char*, int32_t, int32_t) override { return 0; }
  // Declarations of the code that sub-parsers compile go nowhere.
  CompilerOutput* CurrentOutput() override { return &silent; }

private:
  NullCompilerOutput silent;
};

}  // namespace compiler
