// Writes a pseudo-C summary of a source file for Doxygen: the top-level
// comments and one declaration per function; no code.
#pragma once

#include "compiler/CompilerOutput.h"
#include "compiler/FileCompilerParser.h"
#include "compiler/SilentEmit.h"

namespace compiler {

class DoxygenCompilerParser : public SilentEmit<FileCompilerParser> {
public:
  DoxygenCompilerParser(CompilerOutput* output, const CompileSettings& settings,
                        CompilerApplication* application);
  ~DoxygenCompilerParser() override;

  int32_t EndOfFile(int32_t) override { return 0; }
  int32_t CommentText(const char* text, int32_t length) override;
  int32_t EmitFunction(const char* name, int32_t length, int32_t qualifiers,
                       int32_t standardLevel, int32_t errorLevel) override;
  int32_t EmitEndFunction() override;
  int32_t EmitParameter(const char* name, int32_t length, int32_t index, int32_t byValue) override;
  // Declarations of the code that sub-parsers compile go nowhere.
  CompilerOutput* CurrentOutput() override { return &silent; }

private:
  NullCompilerOutput silent;
};

}  // namespace compiler
