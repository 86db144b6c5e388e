// The compiler parser that writes assembly text into a compiler output.
#pragma once

#include "compiler/CompilerParser.h"

class CompilerOutput;

class FileCompilerParser : public CompilerParser {
public:
  FileCompilerParser(Tokenizer* tokenizer, ExternalCallManager* builtins,
                     CompilerApplication* application, int32_t defaultFunctionFlags,
                     int32_t parserMode, CompilerOutput* output);
  ~FileCompilerParser() override;

  int32_t EndOfFile(int32_t status) override;

protected:
  CompilerOutput* output;
};
