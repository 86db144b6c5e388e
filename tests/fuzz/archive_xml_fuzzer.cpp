// Fuzz target: XML text parsed whole by TNBArchive and, as a file, section by
// section at level 1 through the test host.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/ArchiveFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testhost::Program& program = fuzz::archive_program();
  auto* text = new Variable("", 0, reinterpret_cast<const char*>(data), int32_t(size));
  auto* output = new Variable("", 0);
  testhost::Arguments whole;
  whole.Add(text).Add(output);
  program.Call("xml_parse_var", whole);
  text->Release();
  output->Release();

  fuzz::write_data_file("in.xml", data, size);
  testhost::Arguments init;
  init.Text("in.xml").Text("data").Integer(1);
  if (program.Call("xml_parse_section_init", init)->Value_Integer() != 1) return 0;
  for (int call = 0; call < 64; call++) {
    auto* sections = new Variable("", 0);
    auto* eof = new Variable("", 0);
    testhost::Arguments next;
    next.Add(sections).Add(eof);
    bool more = program.Call("xml_parse_section", next)->Value_Integer() == 1 && eof->Value_Integer() == 0;
    sections->Release();
    eof->Release();
    if (!more) break;
  }
  return 0;
}
