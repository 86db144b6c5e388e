// Fuzz target: TNBSystem's deserialization of any text, through the test
// host; what it builds serializes to a text that deserializes to the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/Variable.h"
#include "tests/host/TestHost.h"

namespace {

testhost::Program& program() {
  static testhost::Program* instance = [] {
    auto* p = new testhost::Program();
    if (!p->Load(TARN_LIB_DIR "/TNBSystem.so")) std::abort();
    return p;
  }();
  return *instance;
}

// tarn_array_serialize of tarn_array_deserialize of the text.
std::string round_trip(const std::string& text) {
  testhost::Arguments in;
  in.Text(text);
  auto* tree = new Variable(*program().Call("tarn_array_deserialize", in));
  testhost::Arguments out;
  out.Add(tree);
  tree->Release();
  const String& serialized = program().Call("tarn_array_serialize", out)->Value();
  return std::string(serialized.CStr(), size_t(serialized.length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string once = round_trip(std::string(reinterpret_cast<const char*>(data), size));
  if (round_trip(once) != once) std::abort();
  return 0;
}
