// What the fuzz targets share: the input as a file of an in-memory file
// manager, so that readers meet it exactly as they meet a file on disk, or
// as a real file when the path through the file system is what is fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "tests/framework/memory_files.h"
#include "tests/support/ScratchDir.h"

namespace fuzz {

// The fuzzer's bytes as the file "input" (read-only) of a fresh manager.
class Input {
public:
  Input(const uint8_t* data, size_t size) { files.files["input"].assign(data, data + size); }
  // The file opened for reading; deleted by the caller.
  File* Open() { return files.Open("input", FileRead); }
  MemoryFileManager files;
};

// The path of `name` in this process's scratch directory, made on first use.
inline std::string ScratchPath(const char* name) {
  static test::ScratchDir scratch("tarn-fuzz");
  return scratch.prefix() + name;
}

// The bytes written to the file `name` there, for readers that map a real file.
inline std::string OnDisk(const uint8_t* data, size_t size, const char* name) {
  std::string path = ScratchPath(name);
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  return path;
}

}  // namespace fuzz
