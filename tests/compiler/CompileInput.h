// One random input through the tokenizer, the parser core and the whole
// compiler parser; shared by the random-source test and the libFuzzer target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "compiler/CompilerOutput.h"
#include "compiler/FileCompilerParser.h"
#include "compiler/Tokenizer.h"
#include "compiler/Win32CompilerApplication.h"
#include "framework/Output.h"
#include "tests/compiler/RecordingParser.h"

using namespace compiler;

// Returns false when a parse gave a result other than 0 or 1.
inline bool compile_input(const uint8_t* data, size_t size) {
  static char program[] = "tnc1";
  static char* argv[] = {program, nullptr};
  static Win32CompilerApplication* application = [] {
    auto* made = new Win32CompilerApplication(1, argv);
    delete made->SetOutput(new NullOutput(nullptr));
    return made;
  }();
  // An exact-size copy, so that a sanitizer sees any read past the text.
  std::unique_ptr<char[]> text(new char[size ? size : 1]);
  for (size_t i = 0; i < size; i++) text[i] = char(data[i]);
  int32_t length = int32_t(size);
  bool sound = true;

  for (int32_t filterMode = 0; filterMode < 2; filterMode++) {
    RecordingParser parser(nullptr, filterMode);
    parser.logEnabled = false;
    Tokenizer tokenizer(text.get(), length, filterMode && (size == 0 || text[0] != '{'));
    parser.SetTokenizer(&tokenizer);
    int32_t result = parser.Parse();
    sound = sound && (result == 0 || result == 1) && parser.CurrentTokenizer() == &tokenizer;
  }

  Tokenizer tokenizer(text.get(), length, 0);
  NullCompilerOutput output;
  FileCompilerParser parser(&tokenizer, application->Settings(), application, 0, &output);
  parser.SetLastFile();
  int32_t result = parser.Parse();
  return sound && (result == 0 || result == 1);
}
