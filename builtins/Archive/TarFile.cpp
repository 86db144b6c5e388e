// Reading and writing the tar stream: headers, entry data, and the bzip2
// stream whose memory comes from the host.
#include "builtins/Archive/TarFile.h"

#include <algorithm>
#include <cstring>

namespace archive {

namespace {

// libbzip2 asks for items times size bytes; the product is taken in 64 bits so that, for example,
// 65536 by 65536 cannot wrap, and zero or anything above INT32_MAX gives null, which libbzip2
// reports as a memory error.
void* tar_bz_alloc(void* opaque, int items, int size) {
  int64_t bytes = int64_t(items) * size;
  if (bytes <= 0 || bytes > INT32_MAX) return nullptr;
  return tnProgram_Allocate(static_cast<TnProgram*>(opaque), int32_t(bytes));
}

// opaque is the program the constructor stored, so blocks go back to the host that gave them.
void tar_bz_free(void* opaque, void* block) { tnProgram_Free(static_cast<TnProgram*>(opaque), block); }

// Rounds up to a whole number of tar blocks: with 512-byte blocks, 700 becomes 1024 and 0 stays 0.
int32_t round_up(int32_t n) { return (n + tar_block - 1) / tar_block * tar_block; }

}  // namespace

// The allocation hooks and opaque must be set before either Init call, because libbzip2 allocates
// through them during initialisation.
TarFile::TarFile(TnProgram* program, TnFile* file, int32_t writing, int32_t compress)
    : writing(writing), program(program), file(file), compressed(compress) {
  stream.bzalloc = tar_bz_alloc;
  stream.bzfree = tar_bz_free;
  stream.opaque = program;
  if (writing)
    OpenWrite();
  else
    OpenRead();
}

// A stream is ended only if its Init succeeded, and the buffer exists only for compressed
// archives.
TarFile::~TarFile() {
  if (streamReady) {
    if (writing)
      BZ2_bzCompressEnd(&stream);
    else
      BZ2_bzDecompressEnd(&stream);
  }
  if (compressed) tnProgram_Free(program, buffer);
}

// Block size 2 (200k), no verbosity, default work factor; the output buffer is drained by
// WriteProduced.
void TarFile::OpenWrite() {
  if (!compressed) return;
  streamReady = BZ2_bzCompressInit(&stream, 2, 0, 0) == BZ_OK;
  buffer = static_cast<char*>(tnProgram_Allocate(program, bufferSize));
  stream.next_out = buffer;
  stream.avail_out = unsigned(bufferSize);
}

// Looks for the bzip2 signature "BZh" and a block-size digit, then seeks back so an uncompressed
// read starts at the first header; avail_in 0 makes the first ReadData refill.
void TarFile::OpenRead() {
  unsigned char magic[4];
  int32_t got = tnFile_Read(file, magic, 4);
  compressed = got == 4 && magic[0] == 'B' && magic[1] == 'Z' && magic[2] == 'h' && magic[3] >= '1' && magic[3] <= '9';
  tnFile_Seek(file, 0);
  if (!compressed) return;
  streamReady = BZ2_bzDecompressInit(&stream, 0, 1) == BZ_OK;
  buffer = static_cast<char*>(tnProgram_Allocate(program, bufferSize));
  stream.avail_in = 0;
}

// Entries are counted from 1; 0 means no current entry.
int32_t TarFile::ReadFirst() {
  nextHeaderPosition = 0;
  dataPosition = 0;
  currentEntry = ReadHeader() ? 1 : 0;
  return currentEntry;
}

int32_t TarFile::ReadNext() {
  currentEntry = ReadHeader() ? currentEntry + 1 : 0;
  return currentEntry;
}

// A compressed stream cannot seek, so it is decompressed and discarded up to position; on an early
// end it returns where it stopped, which ReadHeader compares.
int32_t TarFile::SkipTo(int32_t position) {
  if (!compressed) {
    int32_t reached = tnFile_Seek(file, position);
    if (reached >= 0) uncompressedPosition = reached;
    return reached;
  }
  char discard[tar_buffer_size];
  while (uncompressedPosition < position) {
    if (ReadData(discard, std::min(position - uncompressedPosition, tar_buffer_size)) <= 0) break;
  }
  return uncompressedPosition;
}

// Every early return below leaves damaged true; only a clean end or a valid header clears it.
int32_t TarFile::ReadHeader() {
  damaged = true;
  if (SkipTo(nextHeaderPosition) != nextHeaderPosition) return 0;
  unsigned char header[tar_block];
  int32_t have = 0;
  while (have < tar_block) {
    int32_t got = ReadData(header + have, tar_block - have);
    if (got <= 0) {
      // Nothing at all where a header would start is the archive's end.
      damaged = got < 0 || have > 0;
      return 0;
    }
    have += got;
  }
  // Entry data begins right after its header block.
  dataPosition = nextHeaderPosition + tar_block;
  int64_t sum = header_checksum(header);
  // A block of zeros counted with the checksum field as spaces sums to eight spaces: tar's end
  // marker.
  if (sum == 8 * ' ') {
    SetEndMarker();
    nextHeaderPosition = dataPosition;
    damaged = false;
    return 1;
  }
  int32_t stored = 0;
  // The stored checksum, at offset 148, must parse and match.
  if (!header_octal(header + 148, 8, &stored) || stored != sum || !DecodeHeader(header)) return 0;
  // Data at 512 with size 700 puts the next header at 512 + 1024 = 1536.
  int64_t next = int64_t(dataPosition) + round_up(size);
  if (next > INT32_MAX) return 0;
  nextHeaderPosition = int32_t(next);
  damaged = false;
  return 1;
}

bool TarFile::DecodeHeader(const unsigned char* header) {
  header_text(name, header, 100);
  header_text(link, header + 157, 100);
  header_text(user, header + 265, 32);
  header_text(group, header + 297, 32);
  type = header_entry_type(header[156], name);
  int32_t sizeField = 0;
  // Capping size keeps round_up and the next header position from overflowing 32 bits.
  if (!header_octal(header + 124, 12, &sizeField) || sizeField > INT32_MAX - tar_block) return false;
  size = sizeField;
  return header_octal(header + 100, 8, &mode) && header_octal(header + 108, 8, &uid) &&
         header_octal(header + 116, 8, &gid) && header_octal(header + 136, 12, &mtime) &&
         header_octal(header + 329, 7, &majordev) && header_octal(header + 337, 7, &minordev);
}

// Clears every field so the accessors describe the marker as empty.
void TarFile::SetEndMarker() {
  name[0] = link[0] = user[0] = group[0] = '\0';
  mode = uid = gid = size = mtime = majordev = minordev = 0;
  type = TarEndMarker;
}

// Returns bytes delivered, 0 at the end of the stream, -1 on error.
int32_t TarFile::ReadData(void* out, int32_t count) {
  if (!compressed) {
    int32_t got = tnFile_Read(file, out, count);
    if (got > 0) uncompressedPosition += got;
    return got < 0 ? -1 : got;
  }
  if (!streamReady) return -1;
  if (streamEnded) return 0;
  stream.next_out = static_cast<char*>(out);
  stream.avail_out = unsigned(count);
  while (stream.avail_out > 0) {
    // A file that ends before the bzip2 stream does has been cut short.
    if (stream.avail_in == 0 && RefillInput() <= 0) return -1;
    int status = BZ2_bzDecompress(&stream);
    if (status == BZ_STREAM_END) {
      streamEnded = true;
      break;
    }
    if (status != BZ_OK) return -1;
  }
  // A short count happens only when the bzip2 stream ended.
  int32_t delivered = count - int32_t(stream.avail_out);
  uncompressedPosition += delivered;
  return delivered;
}

// On end or error avail_in stays 0, and ReadData treats that as a cut-off file.
int32_t TarFile::RefillInput() {
  int32_t got = tnFile_Read(file, buffer, bufferSize);
  stream.next_in = buffer;
  stream.avail_in = got > 0 ? unsigned(got) : 0;
  return got;
}

// Reads exactly size bytes; the padding after them is passed over by the next ReadHeader through
// SkipTo.
int32_t TarFile::ExtractTo(TnFile* target) {
  if (type != TarFileEntry) return 1;
  char chunk[tar_buffer_size];
  for (int32_t remaining = size; remaining > 0;) {
    int32_t got = ReadData(chunk, std::min(remaining, tar_buffer_size));
    if (got <= 0 || tnFile_Write(target, chunk, got) != got) return 0;
    remaining -= got;
  }
  return 1;
}

int32_t TarFile::AddFile(TnFile* source, int32_t location, const char* path, int32_t pathLength, const char* entryName,
                         int32_t nameLength, int32_t entryMode, int32_t entryUid, int32_t entryGid) {
  // The size is taken before reading, and the header commits to it.
  int32_t length = tnFile_Size(program, location, path, pathLength);
  if (length < 0) return 0;
  unsigned char header[tar_block];
  header_fill(header, entryName, nameLength, entryMode, entryUid, entryGid, length,
              tnFile_Time(program, location, path, pathLength));
  if (WriteData(header, tar_block) < 0) return 0;
  // Exactly the size the header gives: a file that grew is cut, one that
  // shrank is padded with zeros, so later headers stay where they belong.
  char chunk[tar_buffer_size];
  bool ended = false;
  for (int32_t remaining = length; remaining > 0;) {
    int32_t want = std::min(remaining, tar_buffer_size);
    int32_t have = 0;
    // Fills the chunk until the source ends; after that have stays short and the rest is zeroed.
    while (!ended && have < want) {
      int32_t got = tnFile_Read(source, chunk + have, want - have);
      if (got < 0) return 0;
      if (got == 0) ended = true;
      have += got;
    }
    // For the last 700 bytes, 1024 are written and 324 of them are zeros.
    int32_t padded = round_up(want);
    std::memset(chunk + have, 0, size_t(padded - have));
    if (WriteData(chunk, padded) < 0) return 0;
    remaining -= want;
  }
  return 1;
}

// Uncompressed writes succeed whole or give -1.
int32_t TarFile::WriteData(const void* bytes, int32_t count) {
  if (!compressed) return tnFile_Write(file, bytes, count) == count ? count : -1;
  if (!streamReady) return -1;
  stream.next_in = const_cast<char*>(static_cast<const char*>(bytes));
  stream.avail_in = unsigned(count);
  // libbzip2 stops when its input is taken or its output is full; pending
  // output left in the stream comes out with the next call or at the finish.
  do {
    // Each pass writes out what the compressor produced, so the output buffer is empty again for
    // the next pass.
    if (BZ2_bzCompress(&stream, BZ_RUN) != BZ_RUN_OK || WriteProduced() < 0) return -1;
  } while (stream.avail_in > 0);
  return count;
}

// Writes everything produced since the last reset, then hands the whole buffer back to the stream.
int32_t TarFile::WriteProduced() {
  int32_t produced = bufferSize - int32_t(stream.avail_out);
  if (produced > 0 && tnFile_Write(file, buffer, produced) != produced) return -1;
  stream.next_out = buffer;
  stream.avail_out = unsigned(bufferSize);
  return produced;
}

int32_t TarFile::Finish() {
  // With no input ever compressed, no bzip2 stream is written at all.
  if (!compressed || (stream.total_in_lo32 == 0 && stream.total_in_hi32 == 0)) return 1;
  for (;;) {
    int status = BZ2_bzCompress(&stream, BZ_FINISH);
    // BZ_FINISH is repeated, writing each full buffer, until libbzip2 reports the stream end.
    if ((status != BZ_FINISH_OK && status != BZ_STREAM_END) || WriteProduced() < 0) return 0;
    if (status == BZ_STREAM_END) return 1;
  }
}

}  // namespace archive
