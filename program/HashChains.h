// The bucket heads and chains of a hashed name table as compiled program
// files store them: chains ordered by name length, then by compare_nocase,
// equal names in insertion order. Shared by the function table and the
// localized-text tables.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/String.h"

class TaggedFile;

namespace program {

// Text of an entry's name (not NUL-terminated); null for an unknown entry.
struct ChainName {
  const char* text;
  int32_t length;
};

class HashChains {
public:
  HashChains(int32_t bits, int32_t capacity);
  HashChains(const HashChains&) = delete;
  HashChains& operator=(const HashChains&) = delete;
  ~HashChains();

  uint32_t BucketOf(const char* name, int32_t length) const;
  // Empties every bucket; the capacity stays.
  void Clear();
  // Makes room for capacity entries; new chain links are -1.
  void Reserve(int32_t newCapacity);

  // Links entry index (below capacity) into the chain of its name.
  template <typename NameOf>
  void Link(int32_t index, const char* name, int32_t length, NameOf nameOf) {
    next[index] = -1;
    int32_t* link = &buckets[BucketOf(name, length)];
    if (*link == -1) ++used;
    while (*link != -1 && !Before(name, length, nameOf(*link))) link = &next[*link];
    next[index] = *link;
    *link = index;
  }

  // Links entries 0 to count-1 from empty buckets exactly as Link would one
  // by one in index order, by sorting instead of walking the chains.
  template <typename NameOf>
  void LinkAll(int32_t count, NameOf nameOf) {
    struct Entry {
      uint32_t bucket;
      ChainName name;
      int32_t index;
    };
    std::vector<Entry> entries(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i) {
      ChainName name = nameOf(i);
      entries[size_t(i)] = {BucketOf(name.text, name.length), name, i};
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      if (a.bucket != b.bucket) return a.bucket < b.bucket;
      if (a.name.length != b.name.length) return a.name.length < b.name.length;
      int order = compare_names(a.name.text, b.name.text, a.name.length);
      return order != 0 ? order < 0 : a.index < b.index;
    });
    Clear();
    for (size_t k = 0; k < entries.size(); ++k) {
      const Entry& entry = entries[k];
      bool first = k == 0 || entries[k - 1].bucket != entry.bucket;
      if (first) {
        buckets[entry.bucket] = entry.index;
        ++used;
      } else {
        next[entries[k - 1].index] = entry.index;
      }
      next[entry.index] = -1;
    }
  }

  // First entry whose name equals name without regard to ASCII case, or -1.
  template <typename NameOf>
  int32_t Find(const char* name, int32_t length, NameOf nameOf) const {
    for (int32_t i = buckets[BucketOf(name, length)]; i != -1; i = next[i]) {
      ChainName entry = nameOf(i);
      if (entry.length > length) return -1;
      if (entry.length < length) continue;
      int order = compare_names(entry.text, name, length);
      if (order > 0) return -1;
      if (order == 0) return i;
    }
    return -1;
  }

  // The header ({u16 used, u8 bits, u32 count} and reserved zero bytes),
  // then one {u16 bucket, u32 first} row per used bucket in ascending order.
  bool WriteHead(TaggedFile& file, int32_t count, int32_t reserved) const;
  // Reads what WriteHead wrote into fresh arrays sized for the stored count,
  // after checking that count entries of entrySize bytes, the rows and the
  // bits fit the section (sectionLength bytes). Fails with error set.
  bool ReadHead(TaggedFile& file, int32_t sectionLength, int32_t reserved, int32_t entrySize,
                int32_t* count, String* error);
  // A stored chain link must be -1 or an entry index.
  static bool ValidLink(int32_t link, int32_t count) { return link >= -1 && link < count; }
  // After reading: every chain ends, no entry lies on two chains or twice on one.
  bool ChainsEnd(int32_t count) const;

  int32_t* buckets;
  int32_t bits;
  int32_t used = 0;
  int32_t* next;
  int32_t capacity;

private:
  static int compare_names(const char* a, const char* b, int32_t length);
  // The new name goes before an entry that is longer, or as long and greater.
  static bool Before(const char* name, int32_t length, ChainName entry) {
    return entry.length > length || (entry.length == length && compare_names(entry.text, name, length) > 0);
  }
};

}  // namespace program
