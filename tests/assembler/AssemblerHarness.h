// Assembles texts in-process through the real application and file manager,
// capturing the AE_ lines, and reads compiled files back section by section.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/AssemblerParser.h"
#include "assembler/Win32AssemblerApplication.h"
#include "framework/File.h"
#include "framework/Output.h"
#include "framework/TaggedFile.h"

#include "tests/program/Hex.h"
#include "tests/support/Files.h"

namespace test {

class CaptureOutput : public Output {
public:
  // A negative length means the text ends at its NUL byte. The count of bytes taken is returned.
  int32_t Write(const char* text, int32_t length) override {
    if (length < 0) length = int32_t(std::strlen(text));
    captured.append(text, size_t(length));
    return length;
  }
  int32_t Flush() override { return 0; }
  int32_t OutputKind() override { return 0; }
  std::string captured;
};

struct Assembled {
  int32_t result = 0;     // 0 when parse, resolution and write all succeeded
  std::string messages;  // what the application printed
  std::string bytes;     // the compiled file
};

class Harness {
public:
  Harness() : directory(temporary_directory("tnasm")) {
    application = new assembler::Win32AssemblerApplication(1, const_cast<char**>(argv));
    capture = new CaptureOutput;
    // SetOutput hands back the output it replaces, which is deleted here. From then on, everything
    // the application prints lands in capture->captured.
    delete application->SetOutput(capture);
  }
  ~Harness() {
    delete application;
    std::string command = "rm -rf '" + directory + "'";
    // The removal's status is only tested to be used, and a failure changes nothing.
    if (std::system(command.c_str())) {
    }
  }

  std::string Path(const std::string& name) const { return directory + "/" + name; }

  // The old output file is removed first so that no earlier run's bytes are read back. Each stage
  // runs only when the one before returned 0. An input that cannot be opened gives -1, with
  // messages and bytes left empty.
  Assembled Assemble(const std::string& text, int32_t verbose = 0) {
    std::string input = Path("in.tna"), output = Path("out.tnc");
    write_file(input, text);
    std::remove(output.c_str());
    capture->captured.clear();
    Assembled assembled;
    File* file = application->GetFileManager()->Open(input.c_str(), FileRead);
    if (!file) return assembled.result = -1, assembled;
    auto* parser = new assembler::AssemblerParser(application, file, "in.tna", verbose);
    assembled.result = parser->Parse();
    if (!assembled.result) assembled.result = parser->FinalResolution();
    if (!assembled.result) assembled.result = parser->Write(output.c_str(), -1, signature);
    delete parser;
    delete file;
    assembled.messages = capture->captured;
    assembled.bytes = read_file(output);
    return assembled;
  }

  FileManager* Files() { return application->GetFileManager(); }
  assembler::AssemblerApplication* Application() { return application; }

private:
  // One program name and the terminating null pointer; const_cast is needed only because the
  // application constructor takes char**.
  static constexpr const char* argv[] = {"tnasm", nullptr};
  std::string directory;
  assembler::Win32AssemblerApplication* application;
  CaptureOutput* capture;
  uint8_t signature[16] = {};
};

// A compiled file opened for reading, deleted with the object.
class CompiledFile {
public:
  // The bytes are written to disk before opening. opened records whether TaggedFile accepted them,
  // and callers check it before reading sections.
  CompiledFile(FileManager* files, const std::string& path, const std::string& bytes) : tagged(files) {
    write_file(path, bytes);
    opened = tagged.Open(path.c_str(), FileRead);
  }
  bool opened;
  TaggedFile tagged;

  // The tags of the directory rows in file order.
  std::vector<uint32_t> Tags() const {
    std::vector<uint32_t> tags;
    // Rows are visited by index up to SectionCount, which keeps the directory's own order.
    for (uint32_t i = 0; i < tagged.SectionCount(); ++i) tags.push_back(tagged.Directory()[i].tag);
    return tags;
  }

  std::string Section(uint32_t tag) {
    int32_t length = 0;
    // A section that will not open reads as "<missing>" and a short read as "<short>". A
    // zero-length section returns an empty string without any read.
    if (!tagged.OpenSection(tag, &length)) return "<missing>";
    std::string bytes(size_t(length), '\0');
    if (length && !tagged.ReadAll(bytes.data(), length)) return "<short>";
    tagged.CloseSection();
    return bytes;
  }
};

}  // namespace test
