// The container of compiled program files: a 32-byte header, sections named
// by four-byte tags, and a directory of every section at the end.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/String.h"

class File;
class FileManager;

// Stored integers are little-endian and unaligned.
inline void put_le16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline uint32_t get_le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t get_le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A tag is its four letters in file order, read as a little-endian number.
constexpr uint32_t section_tag(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) | uint32_t(uint8_t(name[1])) << 8 | uint32_t(uint8_t(name[2])) << 16 |
         uint32_t(uint8_t(name[3])) << 24;
}

constexpr uint32_t tagged_file_magic = section_tag("Tarn");
constexpr uint32_t tagged_file_version = 0x1000A;
constexpr uint32_t tagged_file_oldest_version = 0x10001;
constexpr int32_t tagged_file_header_size = 32;

// One directory row.
struct TaggedFileSection {
  uint32_t tag;
  uint32_t offset;
  uint32_t length;
};

class TaggedFile {
public:
  explicit TaggedFile(FileManager* fileManager);
  TaggedFile(const TaggedFile&) = delete;
  TaggedFile& operator=(const TaggedFile&) = delete;
  virtual ~TaggedFile();
  virtual const String& Error() const { return error; }
  virtual void SetError(const String& text);

  // Writing
  bool Create(const char* path, const uint8_t* signature, uint32_t version);
  // The same into a file already open for writing, which it takes over; path names it.
  bool Create(File* opened, const char* path, const uint8_t* signature, uint32_t version);
  void BeginSection(uint32_t tag);
  int32_t Write(const void* buffer, int32_t length);
  int32_t EndSection();
  bool Finish();
  // Write of the whole buffer; a short write keeps the file's error text.
  // Small writes are gathered, so a failure may show only at a later write
  // or at Finish.
  bool WriteAll(const void* buffer, int32_t length);

  // Reading
  bool Open(const char* path, int32_t flags);
  bool Attach(const char* name, File* file);
  bool OpenSection(uint32_t tag, int32_t* length);
  int32_t Read(void* buffer, int32_t length);
  void CloseSection() { openSection = nullptr; }
  int32_t ReadAt(uint32_t tag, int32_t offset, void* buffer, int32_t length);
  void Deactivate();
  void CloseFile();

  // Checked reads for section readers: the whole length or failure with
  // the reason in Error. Holds checks that the selected section is at least
  // size bytes long, before a reader sizes anything by a number from the file.
  bool Holds(uint64_t size);
  bool ReadAll(void* buffer, int32_t length);
  bool ReadAllAt(uint32_t tag, int32_t offset, void* buffer, int32_t length);

  const String& Path() const { return path; }
  uint32_t Version() const { return version; }
  const uint8_t* Signature() const { return signature; }
  uint32_t SectionCount() const { return sectionCount; }
  const TaggedFileSection* Directory() const { return directory; }

private:
  bool ReadHeader();
  bool ReadDirectory();
  bool WriteHeader();
  bool WriteDirectory();
  bool SeekTo(uint64_t position);
  bool WriteOut(const void* buffer, int32_t length);
  bool Flush();
  const TaggedFileSection* Select(uint32_t tag);
  bool CutToSection(uint64_t position, int32_t& length);
  bool ReadFromFile(void* buffer, int32_t length);
  bool Fail(const char* text);
  bool FailWithFileError();

  FileManager* fileManager;
  File* file = nullptr;
  String path;
  String error;
  uint32_t magic = 0;
  uint32_t version = 0;
  uint8_t signature[16] = {};
  uint32_t directoryOffset = 0;
  uint32_t sectionCount = 0;
  TaggedFileSection* directory = nullptr;
  const TaggedFileSection* openSection = nullptr;
  int32_t directoryCapacity = 0;
  uint32_t currentTag = 0;
  int32_t sectionStart = tagged_file_header_size;
  int32_t writePosition = tagged_file_header_size;
  int32_t sectionBytes = 0;
  // Bytes written but not yet handed to the file: one write per buffer full.
  std::unique_ptr<uint8_t[]> pending;
  int32_t pendingBytes = 0;
};
