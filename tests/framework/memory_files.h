// Files kept in memory for the section tests: byte-exact images, short
// writes on demand, and no disk traffic for the corrupted-file runs.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/File.h"

using Bytes = std::vector<uint8_t>;

// An in-memory File that reads and writes a byte vector held by reference, normally an entry in
// MemoryFileManager::files, and keeps its own position. Since std::map nodes never move, that
// reference stays valid until the entry is erased.
class MemoryFile : public File {
public:
  MemoryFile(FileManager* manager, const char* name, Bytes& bytes, size_t writeLimit, bool quietWhenFull)
      : File(manager, name), bytes(bytes), writeLimit(writeLimit), quietWhenFull(quietWhenFull) {}
  bool OwnerID(int32_t*) override { return false; }
  bool GroupID(int32_t*) override { return false; }
  int32_t Read(void* buffer, int32_t length) override {
    // A position at or past the end reads nothing. For example, with 10 bytes, position 8 and a
    // request for 5, it copies 2 bytes and returns 2.
    size_t n = position < bytes.size() ? std::min(bytes.size() - position, size_t(length)) : 0;
    if (n) std::memcpy(buffer, bytes.data() + position, n);
    position += n;
    return int32_t(n);
  }
  int32_t Write(const void* buffer, int32_t length) override {
    // Writes are capped so that position never passes writeLimit. With a limit of 100, position 95
    // and 10 bytes requested, only 5 are taken, which is a short write.
    size_t n = std::min(size_t(length), writeLimit > position ? writeLimit - position : 0);
    // This branch runs only when nothing fits and something was asked for; a zero-length write
    // falls through and returns 0.
    if (n == 0 && length > 0) {
      if (quietWhenFull) return 0;
      SetError(String("disk full"));
      return -1;
    }
    // The vector only grows here, so writing inside existing data overwrites bytes without
    // shortening the file. A Seek past the end followed by a write fills the gap with zero bytes.
    if (bytes.size() < position + n) bytes.resize(position + n);
    if (n) std::memcpy(bytes.data() + position, buffer, n);
    position += n;
    return int32_t(n);
  }
  // There is no bounds check. Reads past the end return 0, and writes there grow the file.
  int32_t Seek(int32_t to) override { return int32_t(position = size_t(to)); }
  int32_t Tell() override { return int32_t(position); }
  int32_t Length() override { return int32_t(bytes.size()); }
  bool IsDirectory(bool*) override { return false; }
  bool Lock(int32_t, int32_t, int32_t) override { return false; }
  void Unmap() override {}
  bool Release(int32_t, int32_t) override { return false; }
  // A view of the bytes themselves; null past the end.
  const char* Map(int32_t offset, int32_t length) override {
    // A negative length means "to the end of the bytes". With 10 bytes, offset 4 and length -1,
    // end is 10 and the view covers 6 bytes. Offset 8 with length 5 gives end 13, which is past
    // the size, so the result is null.
    size_t end = length < 0 ? bytes.size() : size_t(offset) + size_t(length);
    // The check `size_t(offset) > end` catches an offset plus length that wrapped around in
    // size_t.
    if (offset < 0 || end > bytes.size() || size_t(offset) > end) return nullptr;
    // An empty vector may have no data pointer, so an empty C string is returned as a valid
    // zero-length view.
    return bytes.empty() ? "" : reinterpret_cast<const char*>(bytes.data()) + offset;
  }
  bool Reactivate(String*) override { return true; }
  bool Deactivate() override { return true; }

private:
  Bytes& bytes;
  size_t writeLimit;
  bool quietWhenFull;
  size_t position = 0;
};

// Only opening by full path works; the rest of the interface refuses.
class MemoryFileManager : public FileManager {
public:
  MemoryFileManager() : FileManager(nullptr) {}
  // Files are keyed by the exact path text. Tests may fill or inspect entries directly to set up
  // or check byte images.
  std::map<std::string, Bytes> files;
  size_t writeLimit = SIZE_MAX;  // bytes a file may grow to before writes fail
  bool quietWhenFull = false;    // a full file takes nothing and says nothing, instead of failing

  File* Open(const char* path, int32_t flags) override {
    // Without FileCreate, a path not already in the map fails with an error and returns null.
    if (!(flags & FileCreate) && !files.count(path)) {
      SetError(String("No such file"));
      return nullptr;
    }
    // With FileCreate this inserts an empty entry. Every MemoryFile opened on the same path shares
    // this one vector.
    Bytes& bytes = files[path];
    // Truncating clears the shared bytes, so other open files on this path also see an empty file.
    if (flags & FileTruncate) bytes.clear();
    // writeLimit and quietWhenFull are copied when the file is opened, so changing them later
    // affects only files opened afterwards.
    return AddActive(new MemoryFile(this, path, bytes, writeLimit, quietWhenFull));
  }
  File* Open(FileLocation, const char*, int32_t) override { return nullptr; }
  int32_t Lock(FileLocation, const char*) override { return 2; }
  int32_t Lock(const char*) override { return 2; }
  bool Delete(FileLocation, const char*) override { return false; }
  bool Delete(const char*) override { return false; }
  bool Copy(FileLocation, const char*, FileLocation, const char*) override { return false; }
  bool Copy(const char*, const char*) override { return false; }
  bool Rename(FileLocation, const char*, FileLocation, const char*) override { return false; }
  bool Rename(const char*, const char*) override { return false; }
  bool TouchFile(FileLocation, const char*) override { return false; }
  bool TouchFile(const char*) override { return false; }
  bool Exists(FileLocation, const char*, bool*) override { return false; }
  bool Exists(const char*, bool*) override { return false; }
  bool Size(FileLocation, const char*, int32_t*) override { return false; }
  bool Size(const char*, int32_t*) override { return false; }
  bool IsDirectory(FileLocation, const char*, bool*) override { return false; }
  bool IsDirectory(const char*, bool*) override { return false; }
  bool Time(FileLocation, const char*, int64_t*) override { return false; }
  bool Time(const char*, int64_t*) override { return false; }
  bool MakeDirectory(FileLocation, const char*) override { return false; }
  bool MakeDirectory(const char*) override { return false; }
  bool RemoveDirectory(FileLocation, const char*) override { return false; }
  bool RemoveDirectory(const char*) override { return false; }
  bool MakeSymbolicLink(FileLocation, const char*, FileLocation, const char*) override { return false; }
  bool MakeSymbolicLink(const char*, const char*) override { return false; }
  bool Mode(FileLocation, const char*, int32_t*) override { return false; }
  bool Mode(const char*, int32_t*) override { return false; }
  bool Change_Mode(FileLocation, const char*, int32_t) override { return false; }
  bool Change_Mode(const char*, int32_t) override { return false; }
  File* MakeTemporary(FileLocation, const char*, const char*, char**, int32_t) override { return nullptr; }
  File* MakeTemporary(const char*, char**, int32_t) override { return nullptr; }
  File* MakeTemporary(FileLocation, const char*, char**, int32_t) override { return nullptr; }
  bool Directory_Listing(FileLocation, const char*, List<String>*) override { return false; }
  char Path_Separator() override { return '/'; }
  char* NormalizePath(const char*, int32_t*, int32_t*) override { return nullptr; }
};

// Little-endian byte image builder for hand-made fixtures.
struct Image {
  Bytes bytes;
  // Only the low 8 bits are kept.
  Image& u8(uint32_t v) { bytes.push_back(uint8_t(v)); return *this; }
  // The low byte comes first; u32 stacks two u16 calls, so u32(0x1000A) appends 0A 00 01 00.
  Image& u16(uint32_t v) { return u8(v).u8(v >> 8); }
  Image& u32(uint32_t v) { return u16(v).u16(v >> 16); }
  // No terminating NUL is appended.
  Image& text(const char* s) {
    bytes.insert(bytes.end(), s, s + std::strlen(s));
    return *this;
  }
  Image& append(const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
};

// A whole file: header (version 0x1000A, zero signature), the sections in
// order, then the directory.
inline Bytes tagged_image(const std::vector<std::pair<const char*, Bytes>>& sections) {
  Image body;
  std::vector<std::pair<uint32_t, uint32_t>> rows;
  for (auto& [tag, bytes] : sections) {
    // Offsets start at 32 because the header takes 4 bytes of text, 4 of version, 16 of zeros, 4
    // of directory offset and 4 of count. For sections of 3 and 5 bytes the rows are (32,3) and
    // (35,5).
    rows.push_back({32 + uint32_t(body.bytes.size()), uint32_t(bytes.size())});
    body.append(bytes);
  }
  Image file;
  file.text("Tarn").u32(0x1000A);
  for (int i = 0; i < 16; ++i) file.u8(0);
  // The directory starts right after the body, so in the 3-and-5-byte example it is at 40.
  file.u32(32 + uint32_t(body.bytes.size())).u32(uint32_t(sections.size())).append(body.bytes);
  // Each directory row is the tag's bytes exactly as given, with no NUL and no padding, followed
  // by that section's offset and size.
  for (size_t i = 0; i < sections.size(); ++i) file.text(sections[i].first).u32(rows[i].first).u32(rows[i].second);
  return file.bytes;
}
