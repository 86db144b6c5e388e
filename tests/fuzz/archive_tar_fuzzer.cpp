// Fuzz target: a tar archive, plain or bzip2-compressed, listed and extracted
// by TNBArchive through the test host.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "tests/fuzz/ArchiveFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testhost::Program& program = fuzz::archive_program();
  fuzz::write_data_file("in.tar", data, size);
  auto* desc = new Variable("", 0);
  testhost::Arguments list;
  list.Text("in.tar").Text("data").Add(desc);
  program.Call("tar_directory", list);
  desc->Release();
  testhost::Arguments extract;
  extract.Text("in.tar").Text("data").Text("out").Text("data");
  program.Call("tar_extract", extract);
  std::error_code ignored;
  std::filesystem::remove_all(program.DataRoot() + "/out", ignored);
  return 0;
}
