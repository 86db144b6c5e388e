// What the TNBArchive fuzz targets share: one program of the test host with
// the library loaded, kept for the whole run, and the input as a data file.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "framework/Variable.h"
#include "tests/host/TestHost.h"

namespace fuzz {

inline testhost::Program& archive_program() {
  static testhost::Program* program = [] {
    auto* made = new testhost::Program();
    if (!made->Load(std::string(TARN_LIB_DIR) + "/TNBArchive.so")) std::abort();
    return made;
  }();
  return *program;
}

// Writes the input as a file of the program's data directory.
inline void write_data_file(const char* name, const uint8_t* data, size_t size) {
  std::ofstream(archive_program().DataRoot() + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace fuzz
