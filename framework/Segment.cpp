/*
 * Compiled instruction bytes live in growable, numbered segments, which are saved and loaded as
 * one section of a tagged file. A segment's length marks its highest written byte. Writes go
 * through Place, which grows the buffer and zero-fills gaps; reads go through At, which refuses
 * anything past length. Values are little-endian, and each read or write returns the position
 * after it, or -1. SegmentManager owns an array of segment pointers whose slots may be null,
 * tracks the selected one in current, and writes a header of offsets and lengths ahead of the
 * segment bytes.
 */
#include "framework/Segment.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/Growth.h"
#include "framework/Opcodes.h"
#include "framework/TaggedFile.h"

namespace {

constexpr uint32_t segs_tag = section_tag("segs");
constexpr int32_t slot_step = 64;
constexpr int32_t segs_header = 8;
constexpr int32_t segs_row = 8;

}  // namespace

// Segment

// Bytes at and above length are never read, so fresh room is not zeroed:
// only a gap that a write leaves above length is (see Place).
Segment::Segment(int32_t index)
    : index(index), data(new uint8_t[segment_block]), capacity(segment_block), length(0) {}

// A loaded segment starts zeroed and full: its length equals the requested size, ready for
// ReadFrom to overwrite.
Segment::Segment(int32_t index, int32_t size)
    : index(index), data(new uint8_t[size > 0 ? size : 0]()), capacity(size > 0 ? size : 0), length(capacity) {}

Segment::~Segment() { delete[] data; }

void Segment::Reserve(int32_t size) {
  // The size rounds up to whole blocks and is clamped to INT32_MAX; only the length bytes in use
  // are copied.
  int64_t rounded = (int64_t(size) + segment_block - 1) / segment_block * segment_block;
  if (rounded > INT32_MAX) rounded = INT32_MAX;
  if (rounded <= capacity) return;
  auto* grown = new uint8_t[rounded];
  std::memcpy(grown, data, size_t(length));
  delete[] data;
  data = grown;
  capacity = int32_t(rounded);
}

void Segment::Fit() {
  // An empty segment keeps its buffer rather than allocate zero bytes.
  if (length == capacity || length == 0) return;
  auto* exact = new uint8_t[length];
  std::memcpy(exact, data, size_t(length));
  delete[] data;
  data = exact;
  capacity = length;
}

// Room for size bytes at position, or null when the position is unusable.
// Inline: every instruction byte is written through it.
inline uint8_t* Segment::Place(int32_t position, int32_t size) {
  int64_t end = int64_t(position) + size;
  if (position < 0 || end > INT32_MAX) return nullptr;
  // At least doubling: a segment written byte by byte is not copied once per block.
  if (end > capacity) Reserve(int32_t(std::min<int64_t>(std::max<int64_t>(end, int64_t(capacity) * 2), INT32_MAX)));
  // Writing at 10 when length is 6 zeroes bytes 6 to 9, so no byte that was never written becomes
  // readable.
  if (position > length) std::memset(data + length, 0, size_t(position - length));
  if (end > length) length = int32_t(end);
  return data + position;
}

const uint8_t* Segment::At(int32_t position, int32_t size) const {
  // The whole range must lie below length; spare capacity beyond it does not count.
  return position >= 0 && int64_t(position) + size <= length ? data + position : nullptr;
}

int32_t Segment::WriteByte(int32_t position, uint8_t value) {
  uint8_t* p = Place(position, 1);
  if (!p) return -1;
  *p = value;
  return position + 1;
}

int32_t Segment::WriteInt16(int32_t position, uint16_t value) {
  uint8_t* p = Place(position, 2);
  if (!p) return -1;
  put_le16(p, value);
  return position + 2;
}

int32_t Segment::WriteInt32(int32_t position, int32_t value) {
  uint8_t* p = Place(position, 4);
  if (!p) return -1;
  put_le32(p, uint32_t(value));
  return position + 4;
}

// The double arrives as its two 32-bit halves, low word first, and ReadDouble joins them back into
// the same 64 bits.
int32_t Segment::WriteDouble(int32_t position, uint32_t low, uint32_t high) {
  uint8_t* p = Place(position, 8);
  if (!p) return -1;
  put_le32(p, low);
  put_le32(p + 4, high);
  return position + 8;
}

int32_t Segment::ReadByte(int32_t position, uint8_t* out) const {
  const uint8_t* p = At(position, 1);
  if (!p) return -1;
  *out = *p;
  return position + 1;
}

int32_t Segment::ReadInt16(int32_t position, uint16_t* out) const {
  const uint8_t* p = At(position, 2);
  if (!p) return -1;
  *out = uint16_t(get_le16(p));
  return position + 2;
}

int32_t Segment::ReadInt32(int32_t position, int32_t* out) const {
  const uint8_t* p = At(position, 4);
  if (!p) return -1;
  *out = int32_t(get_le32(p));
  return position + 4;
}

int32_t Segment::ReadDouble(int32_t position, double* out) const {
  const uint8_t* p = At(position, 8);
  if (!p) return -1;
  uint64_t bits = uint64_t(get_le32(p)) | uint64_t(get_le32(p + 4)) << 32;
  std::memcpy(out, &bits, sizeof bits);
  return position + 8;
}

bool Segment::WriteTo(TaggedFile& file) { return file.WriteAll(data, length); }

bool Segment::ReadFrom(TaggedFile& file, uint32_t tag, int32_t offset) {
  return file.ReadAllAt(tag, offset, data, length);
}

void Segment::Dump(const char* path, const char* title, int32_t titleLength) const {
  FILE* out = std::fopen(path, "w");
  if (!out) return;
  std::fprintf(out, "\n\nExpression: %.*s\n", titleLength, title);
  // Prints one operand of the given width; false when it runs past the end.
  auto operand = [&](int32_t& position, int size, const char* format4, const char* format8) {
    if (size == 4) {
      int32_t value;
      if ((position = ReadInt32(position, &value)) < 0) return false;
      std::fprintf(out, format4, value);
    } else if (size == 8) {
      double value;
      if ((position = ReadDouble(position, &value)) < 0) return false;
      std::fprintf(out, format8, value);
    }
    return true;
  };
  uint16_t opcode;
  // Each instruction prints its position, mnemonic and operands; next starts just past the 2-byte
  // opcode.
  for (int32_t position = 0, next; (next = ReadInt16(position, &opcode)) >= 0; position = next) {
    std::fprintf(out, "%d\t", position);
    int first = opcode_operand_size(opcode, 1), second = opcode_operand_size(opcode, 2);
    if (first < 0 || second < 0) {
      std::fputs("Illegal Instruction\n", out);
      break;  // no layout to step over
    }
    if (const OpcodeEntry* entry = opcode_entry(opcode)) {
      std::fprintf(out, "%s\t", entry->name);
      if (!operand(next, first, "dword:%d", "double:%f") ||
          !operand(next, second, ", dword:%d\n", ", double:%f\n"))
        break;
      // The format of operand 2 carries the newline, so only an instruction without a second
      // operand needs one here.
      if (!second) std::fputs("\n", out);
    } else {
      std::fputs("Illegal Instruction\n", out);
      // An unknown operation with a usable layout is stepped over by its operand widths, so the
      // listing goes on.
      next += first + second;
    }
  }
  std::fclose(out);
}

// SegmentManager

SegmentManager::SegmentManager()
    : segments(new Segment*[slot_step]()), capacity(slot_step), count(1), current(0) {}

SegmentManager::~SegmentManager() { Discard(); }

void SegmentManager::SetError(const String& text) {
  // A text without data leaves any earlier error in place.
  if (text.data) error.Assign(text);
}

void SegmentManager::Discard() {
  // Deleting a null slot does nothing. With capacity and count back at 0, the next NewSegment or
  // CurrentSegment grows a fresh array.
  for (int32_t i = 0; i < count; ++i) delete segments[i];
  delete[] segments;
  segments = nullptr;
  capacity = count = 0;
}

void SegmentManager::Grow(int32_t slots) {
  auto** grown = new Segment*[slots]();
  if (count) std::memcpy(grown, segments, sizeof *segments * size_t(count));
  delete[] segments;
  segments = grown;
  capacity = slots;
}

Segment* SegmentManager::NewSegment() {
  if (count == capacity) Grow(grown_capacity(capacity, slot_step));
  // A segment's index is its slot, so a new segment always lands at count.
  segments[count] = new Segment(count);
  return segments[count++];
}

Segment* SegmentManager::CurrentSegment() {
  if (current < 0) return nullptr;
  // The array grows at least to the multiple of slot_step that holds current: current 130 gives
  // 192.
  if (current >= capacity)
    Grow(std::max((current / slot_step + 1) * slot_step, grown_capacity(capacity, slot_step)));
  // A segment created here must also be written.
  if (current >= count) count = current + 1;
  // Slots skipped between the old count and current stay null and are saved as empty segments.
  if (!segments[current]) segments[current] = new Segment(current);
  return segments[current];
}

bool SegmentManager::Fail(TaggedFile& file) {
  SetError(file.Error());
  return false;
}

bool SegmentManager::Write(TaggedFile& file) {
  file.BeginSection(segs_tag);
  auto head = std::make_unique<uint8_t[]>(segs_header + size_t(count) * segs_row);
  put_le32(&head[0], uint32_t(count));
  put_le32(&head[4], uint32_t(current));
  // Offsets are running sums of the lengths, counted from the end of the row table: lengths 10, 0
  // (a null slot) and 6 give offsets 0, 10 and 10.
  uint32_t offset = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t length = segments[i] ? uint32_t(segments[i]->length) : 0;
    put_le32(&head[segs_header + i * segs_row], offset);
    put_le32(&head[segs_header + i * segs_row + 4], length);
    offset += length;
  }
  if (!file.WriteAll(head.get(), segs_header + count * segs_row)) return Fail(file);
  for (int32_t i = 0; i < count; ++i)
    if (segments[i] && !segments[i]->WriteTo(file)) return Fail(file);
  file.EndSection();
  return true;
}

bool SegmentManager::Read(TaggedFile& file) {
  Discard();
  int32_t sectionLength;
  uint8_t head[segs_header];
  if (!file.OpenSection(segs_tag, &sectionLength) || !file.ReadAllAt(segs_tag, 0, head, segs_header))
    return Fail(file);
  uint32_t total = get_le32(head), selected = get_le32(head + 4);
  uint64_t dataStart = segs_header + uint64_t(total) * segs_row;
  // The row table must fit in the section before space for it is allocated from the count in the
  // file.
  if (!file.Holds(dataStart)) return Fail(file);
  // A file with no segments may still name segment 0 as the selected one.
  if (selected >= total && selected != 0) {
    error.Assign("File is either corrupt or not a valid compiled Tarn Script file");
    return false;
  }
  auto rows = std::make_unique<uint8_t[]>(dataStart);
  if (!file.ReadAllAt(segs_tag, segs_header, rows.get(), int32_t(dataStart - segs_header))) return Fail(file);
  Grow(int32_t(total));
  current = int32_t(selected);
  for (uint32_t i = 0; i < total; ++i) {
    // The rows were read into the array from its start, so row i sits at i * segs_row.
    uint64_t start = dataStart + get_le32(&rows[i * segs_row]);
    uint32_t length = get_le32(&rows[i * segs_row + 4]);
    if (!file.Holds(start + length)) return Fail(file);
    segments[i] = new Segment(int32_t(i), int32_t(length));
    // count grows before ReadFrom, so a segment whose read fails is still freed by the next
    // Discard.
    count = int32_t(i + 1);
    if (!segments[i]->ReadFrom(file, segs_tag, int32_t(start))) return Fail(file);
  }
  return true;
}
