// What the fuzz targets share: the input as a file of an in-memory file
// manager, so that readers meet it exactly as they meet a file on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tests/framework/memory_files.h"

namespace fuzz {

// The fuzzer's bytes as the file "input" (read-only) of a fresh manager.
class Input {
public:
  Input(const uint8_t* data, size_t size) { files.files["input"].assign(data, data + size); }
  // The file opened for reading; deleted by the caller.
  File* Open() { return files.Open("input", FileRead); }
  MemoryFileManager files;
};

}  // namespace fuzz
