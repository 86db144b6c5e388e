/*
 * HashChains keeps a bucket head array of 2^bits entries and a next array of capacity entries,
 * with -1 marking an empty bucket or a chain's end. Link and LinkAll fill them in sorted chain
 * order. WriteHead stores only the non-empty buckets, as rows after a small header. ReadHead
 * checks a stored header against the section length and installs fresh buckets and an all -1 next
 * array sized to the stored count. The caller fills that array from its own entries and checks it
 * with ValidLink and ChainsEnd.
 */
#include "program/HashChains.h"

#include <cstring>
#include <memory>
#include <vector>

#include "framework/Hash.h"
#include "framework/TaggedFile.h"

namespace program {

namespace {

// Two bytes for used, one for bits and four for count.
constexpr int32_t head_size = 7;
// Two bytes of bucket number and four of first entry.
constexpr int32_t bucket_row = 6;
// Bucket numbers are stored in 16 bits.
constexpr int32_t max_bits = 16;

// All-0xFF bytes make every int32 -1; a count of 0 still gets one element.
int32_t* links(int32_t count) {
  auto* array = new int32_t[size_t(count > 0 ? count : 1)];
  std::memset(array, 0xFF, sizeof(int32_t) * size_t(count > 0 ? count : 1));
  return array;
}

}  // namespace

HashChains::HashChains(int32_t bits, int32_t capacity)
    : buckets(links(1 << bits)), bits(bits), next(links(capacity)), capacity(capacity) {}

HashChains::~HashChains() {
  delete[] buckets;
  delete[] next;
}

int HashChains::compare_names(const char* a, const char* b, int32_t length) {
  // A zero length compares equal without touching either text.
  return length > 0 ? compare_nocase(a, b, uint32_t(length)) : 0;
}

uint32_t HashChains::BucketOf(const char* name, int32_t length) const {
  // The hash's low bits pick the bucket, e.g. with 8 bits the mask is 255.
  return lookup2_hash_nocase(name, uint32_t(length), 0) & ((1u << bits) - 1);
}

void HashChains::Clear() {
  // Only the heads are reset; the next links keep their values until relinked.
  std::memset(buckets, 0xFF, sizeof(int32_t) * size_t(1 << bits));
  used = 0;
}

void HashChains::Reserve(int32_t newCapacity) {
  // Never shrinks. Existing links are copied and the added ones are -1.
  if (newCapacity <= capacity) return;
  int32_t* grown = links(newCapacity);
  std::memcpy(grown, next, sizeof(int32_t) * size_t(capacity));
  delete[] next;
  next = grown;
  capacity = newCapacity;
}

bool HashChains::ChainsEnd(int32_t count) const {
  std::vector<bool> seen(size_t(count > 0 ? count : 0));
  // Each entry reached is marked; meeting a marked one means a cycle or an entry on two chains.
  // The walk ends after at most count steps because every step either marks a new entry or
  // returns, and ValidLink has already bounded the links.
  for (int32_t b = 0; b < (1 << bits); ++b)
    for (int32_t at = buckets[b]; at != -1; at = next[at]) {
      if (seen[size_t(at)]) return false;
      seen[size_t(at)] = true;
    }
  return true;
}

bool HashChains::WriteHead(TaggedFile& file, int32_t count, int32_t reserved) const {
  int32_t buckets_total = 1 << bits;
  // Sized for used rows, one per non-empty bucket, and the rows' end gives the length actually
  // written.
  auto bytes = std::make_unique<uint8_t[]>(size_t(head_size + reserved + bucket_row * used));
  put_le16(&bytes[0], uint32_t(used));
  bytes[2] = uint8_t(bits);
  put_le32(&bytes[3], uint32_t(count));
  std::memset(&bytes[head_size], 0, size_t(reserved));
  uint8_t* row = &bytes[head_size + reserved];
  for (int32_t b = 0; b < buckets_total; ++b) {
    if (buckets[b] == -1) continue;
    put_le16(row, uint32_t(b));
    put_le32(row + 2, uint32_t(buckets[b]));
    row += bucket_row;
  }
  return file.WriteAll(bytes.get(), int32_t(row - bytes.get()));
}

bool HashChains::ReadHead(TaggedFile& file, int32_t sectionLength, int32_t reserved, int32_t entrySize,
                          int32_t* count, String* error) {
  // Four bytes over the header is the largest reserved area this buffer can hold.
  uint8_t head[head_size + 4];
  if (!file.ReadAll(head, head_size + reserved)) return error->Assign(file.Error()), false;
  uint32_t rows = get_le16(head);
  uint32_t stored_bits = head[2];
  uint32_t stored_count = get_le32(head + 3);
  // Computed in 64 bits, so e.g. 0xFFFFFFFF entries of 24 bytes cannot wrap around and pass the
  // section check.
  uint64_t needed = uint64_t(head_size + reserved) + uint64_t(rows) * bucket_row +
                    uint64_t(stored_count) * uint64_t(entrySize);
  // There can be no more rows than buckets.
  if (stored_bits > max_bits || rows > (1u << stored_bits) || needed > uint64_t(sectionLength)) {
    error->Assign("Hash table does not fit its section");
    return false;
  }
  auto bytes = std::make_unique<uint8_t[]>(size_t(rows) * bucket_row + 1);
  if (!file.ReadAll(bytes.get(), int32_t(rows * bucket_row))) return error->Assign(file.Error()), false;
  int32_t* fresh_buckets = links(1 << stored_bits);
  for (uint32_t r = 0; r < rows; ++r) {
    uint32_t bucket = get_le16(&bytes[r * bucket_row]);
    int32_t first = int32_t(get_le32(&bytes[r * bucket_row + 2]));
    // A row naming a bucket past 2^bits, or a first entry outside the stored count, rejects the
    // whole head while the old arrays stay untouched.
    if (bucket >= (1u << stored_bits) || first < 0 || uint32_t(first) >= stored_count) {
      delete[] fresh_buckets;
      error->Assign("Hash table bucket out of range");
      return false;
    }
    // A repeated bucket number keeps the last row read.
    fresh_buckets[bucket] = first;
  }
  delete[] buckets;
  delete[] next;
  buckets = fresh_buckets;
  bits = int32_t(stored_bits);
  used = int32_t(rows);
  capacity = int32_t(stored_count);
  // Every link starts at -1; the caller reads the stored ones into it.
  next = links(capacity);
  *count = capacity;
  return true;
}

}  // namespace program
