// One tar archive opened for reading or writing through the host's files,
// the whole tar stream optionally passing through bzip2.
#pragma once

#include <bzlib.h>

#include <cstdint>

#include "builtins/binding/BuiltinLibrary.h"

namespace archive {

enum TarEntryType : int32_t {
  TarFileEntry = 0,
  TarHardLink = 1,
  TarSymbolicLink = 2,
  TarDirectoryEntry = 3,
  TarOther = 4,
  TarEndMarker = 5,
};

constexpr int32_t tar_block = 512;
constexpr int32_t tar_buffer_size = 8192;

class TarFile {
public:
  // Opens for writing (bzip2 compression when compress) or for reading
  // (compression recognised from the first bytes).
  TarFile(TnProgram* program, TnFile* file, int32_t writing, int32_t compress);
  TarFile(const TarFile&) = delete;
  TarFile& operator=(const TarFile&) = delete;
  virtual ~TarFile();

  // Reading. ReadFirst/ReadNext make the next header current: 1, or 0 at the
  // end of the archive or at a header that cannot be read (see Damaged).
  int32_t ReadFirst();
  int32_t ReadNext();
  int32_t Current() const { return currentEntry; }
  int32_t ReadHeader();
  // The archive position reached on the way to position.
  int32_t SkipTo(int32_t position);
  // Bytes of the tar stream delivered (0 at its end), or -1 on a read or data error.
  int32_t ReadData(void* buffer, int32_t count);
  // Copies a regular entry's data to target: 1, or 0 when the data is cut short or a write fails.
  int32_t ExtractTo(TnFile* target);
  // The last header read failed for a reason other than the archive's clean end:
  // cut short, a wrong checksum, an unusable number or a read error.
  bool Damaged() const { return damaged; }

  // Writing. AddFile archives one open file under name: 1, or 0 when a write fails.
  int32_t AddFile(TnFile* source, int32_t location, const char* path, int32_t pathLength, const char* entryName,
                  int32_t nameLength, int32_t entryMode, int32_t entryUid, int32_t entryGid);
  // count, or -1 on failure.
  int32_t WriteData(const void* bytes, int32_t count);
  // Ends the compressed stream: 1, or 0 on failure.
  int32_t Finish();

  const char* Name() const { return name; }
  int32_t Mode() const { return mode; }
  int32_t Uid() const { return uid; }
  int32_t Gid() const { return gid; }
  int32_t Size() const { return size; }
  int32_t Mtime() const { return mtime; }
  int32_t Type() const { return type; }
  const char* Link() const { return link; }
  const char* User() const { return user; }
  const char* Group() const { return group; }
  int32_t Majordev() const { return majordev; }
  int32_t Minordev() const { return minordev; }

private:
  void OpenWrite();
  void OpenRead();
  // Fills the entry fields from a header block; false when a number is unusable.
  bool DecodeHeader(const unsigned char* header);
  void SetEndMarker();
  int32_t WriteProduced();
  int32_t RefillInput();

  int32_t currentEntry = 0;
  int32_t dataPosition = 0;
  int32_t nextHeaderPosition = 0;
  int32_t writing;
  TnProgram* program;
  TnFile* file;
  int32_t compressed;
  bz_stream stream{};
  char* buffer = nullptr;
  int32_t bufferSize = tar_buffer_size;
  int32_t uncompressedPosition = 0;
  char name[100]{};
  int32_t mode = -1, uid = -1, gid = -1, size = -1, mtime = -1;
  int32_t type = TarOther;
  char link[100]{};
  char user[32]{};
  char group[32]{};
  int32_t majordev = -1, minordev = -1;

  bool streamReady = false;  // the bzip2 stream was initialised and must be ended
  bool streamEnded = false;  // decompression reached the end of the bzip2 stream
  bool damaged = false;
};

// Header blocks: the writer's layout and the reader's parsing of the fields.

// A header for a regular file as the archiver writes it; the checksum last.
void header_fill(unsigned char* header, const char* name, int32_t nameLength, int32_t mode, int32_t uid, int32_t gid,
                 int32_t size, int32_t mtime);
// The sum of all bytes, the checksum field counted as blanks.
int64_t header_checksum(const unsigned char* header);
// The octal number in the first length bytes; false when it does not fit 31 bits.
bool header_octal(const unsigned char* field, int32_t length, int32_t* value);
// The text of a field, cut to length - 1 bytes and NUL-terminated.
void header_text(char* out, const unsigned char* field, int32_t length);
// The entry type of a type flag, given the entry's name.
int32_t header_entry_type(unsigned char flag, const char* name);

}  // namespace archive
