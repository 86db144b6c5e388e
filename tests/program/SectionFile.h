// A scratch compiled file: sections written by the code under test, then
// read back through a TaggedFile.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "framework/TaggedFile.h"
#include "framework/platform/Win32FileManager.h"
#include "tests/program/Hex.h"
#include "tests/support/Files.h"

namespace test {

class SectionFile {
public:
  explicit SectionFile(uint32_t version = 0x1000A)
      : directory(temporary_directory("program")), path(directory + "/s.tnc"), files(nullptr), writer(&files), reader(&files) {
    writer.Create(path.c_str(), nullptr, version);
  }
  ~SectionFile() {
    reader.CloseFile();
    std::remove(path.c_str());
    rmdir(directory.c_str());
  }

  // Ends the writing and opens the file for reading.
  bool Reopen() {
    bool finished = writer.Finish();
    writer.CloseFile();
    return finished && reader.Open(path.c_str(), FileRead);
  }

  // Replaces the file's bytes and opens it again for reading.
  bool Replace(const std::string& bytes) {
    reader.CloseFile();
    write_file(path, bytes);
    return reader.Open(path.c_str(), FileRead);
  }

  std::string Bytes() const { return read_file(path); }

  std::string Section(uint32_t tag) {
    int32_t length = 0;
    if (!reader.OpenSection(tag, &length)) return "<missing>";
    std::string bytes(size_t(length), '\0');
    if (length && !reader.ReadAll(bytes.data(), length)) return "<short>";
    reader.CloseSection();
    return bytes;
  }

  // Offset of a section's first byte in the file.
  uint32_t OffsetOf(uint32_t tag) const {
    for (uint32_t i = 0; i < reader.SectionCount(); ++i)
      if (reader.Directory()[i].tag == tag) return reader.Directory()[i].offset;
    return 0;
  }

  std::string directory, path;
  Win32FileManager files;
  TaggedFile writer, reader;
};

}  // namespace test
