#include "compiler/FileCompilerParser.h"

#include "compiler/CompilerOutput.h"

FileCompilerParser::FileCompilerParser(Tokenizer* tokenizer, ExternalCallManager* builtins,
                                       CompilerApplication* application,
                                       int32_t defaultFunctionFlags, int32_t parserMode,
                                       CompilerOutput* output)
    : CompilerParser(tokenizer, builtins, application, defaultFunctionFlags, parserMode),
      output(output) {}

FileCompilerParser::~FileCompilerParser() { output->Flush(); }

int32_t FileCompilerParser::EndOfFile(int32_t status) {
  if (!lastFile || status != 0) return status;
  if (!includes.Count()) output->Write("\n; end of compiled file\n", -1);
  return status;
}
