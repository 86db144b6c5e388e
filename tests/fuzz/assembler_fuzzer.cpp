// Fuzz target: assembly text through the assembler's reader, its semantic
// actions and the final resolution of labels and calls. An input whose first
// byte is 1 is instead a source file (the bytes after it) that tnasm
// assembles from disk, as its command line would: read through its mapping,
// and written out as a program when it assembles.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "assembler/AssemblerParser.h"
#include "assembler/Win32AssemblerApplication.h"
#include "framework/Output.h"
#include "tests/fuzz/FuzzInput.h"

using namespace assembler;

namespace {

void assemble_file(const uint8_t* data, size_t size) {
  static char program[] = "tnasm", output[] = "-o";
  static std::string written = fuzz::ScratchPath("output.tnp");
  std::string source = fuzz::OnDisk(data, size, "input.tna");
  char* argv[] = {program, output, written.data(), source.data(), nullptr};
  Win32AssemblerApplication application(4, argv);
  delete application.SetOutput(new NullOutput(nullptr));
  application.Run();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size && data[0] == 1) {
    assemble_file(data + 1, size - 1);
    return 0;
  }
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
