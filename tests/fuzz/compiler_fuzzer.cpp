// Fuzz target: source bytes through tnc1. An input whose first byte is 1, 2 or
// 3 is a source file (the bytes after it) that tnc1 compiles from disk, as
// its command line would: plainly, with -d or with -L. Any other input goes
// through the tokenizer and the parsers in memory.
#include <string>
#include <vector>

#include "tests/compiler/CompileInput.h"
#include "tests/fuzz/FuzzInput.h"

using namespace compiler;

namespace {

// Returns false when the run gave a result other than 0 or 1.
bool compile_file(uint8_t mode, const uint8_t* data, size_t size) {
  static char program[] = "tnc1", output[] = "-o", discard[] = "/dev/null", doxygen[] = "-d", lines[] = "-L";
  char* const switches[] = {nullptr, doxygen, lines};
  std::string source = fuzz::OnDisk(data, size, "input.src");
  std::vector<char*> argv{program, output, discard};
  if (switches[mode - 1]) argv.push_back(switches[mode - 1]);
  argv.push_back(source.data());
  int argc = int(argv.size());
  argv.push_back(nullptr);
  Win32CompilerApplication application(argc, argv.data());
  delete application.SetOutput(new NullOutput(nullptr));
  int32_t result = application.Run();
  return result == 0 || result == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bool sound = size && data[0] >= 1 && data[0] <= 3 ? compile_file(data[0], data + 1, size - 1)
                                                     : compile_input(data, size);
  if (!sound) __builtin_trap();
  return 0;
}
