// Fuzz target: assembly text through the assembler's reader, its semantic
// actions and the final resolution of labels and calls.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "assembler/AssemblerParser.h"
#include "assembler/Win32AssemblerApplication.h"
#include "framework/Output.h"
#include "tests/fuzz/FuzzInput.h"

using namespace assembler;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static char program[] = "tnasm";
  static char* argv[] = {program, nullptr};
  static Win32AssemblerApplication* application = [] {
    auto* made = new Win32AssemblerApplication(1, argv);
    delete made->SetOutput(new NullOutput(nullptr));
    return made;
  }();
  fuzz::Input input(data, size);
  std::unique_ptr<File> file(input.Open());
  AssemblerParser parser(application, file.get(), "input.tna", 0);
  if (parser.Parse() == 0) parser.FinalResolution();
  return 0;
}
