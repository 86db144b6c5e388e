// Fuzz target: random source bytes through the tokenizer and the parsers.
#include "tests/compiler/CompileInput.h"

using namespace compiler;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!compile_input(data, size)) __builtin_trap();
  return 0;
}
