// Exact lookup of the compiler's fixed, lower-case name tables (tags,
// attributes, operators). Names are matched without regard to ASCII case.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace compiler {

class NameIndex {
public:
  // rows: any table whose rows carry `length` and `name`; limit: the
  // length from which a name cannot be in the table.
  template <class Row, size_t N>
  NameIndex(const Row (&rows)[N], int32_t limit) : limit(std::min<int32_t>(limit, 64)) {
    // Open addressing at most a quarter full, so that most lookups
    // compare one name.
    size_t count = 16;
    while (count < 4 * N) count *= 2;
    mask = count - 1;
    slots.assign(count, -1);
    for (size_t i = 0; i < N; i++) {
      std::string_view name(rows[i].name, rows[i].length);
      size_t slot = Hash(name) & mask;
      while (slots[slot] >= 0) slot = (slot + 1) & mask;
      slots[slot] = int32_t(names.size());
      names.push_back(name);
      rowOf.push_back(int32_t(i));
    }
  }

  // Row index of the name, or -1.
  int32_t Find(const char* name, int32_t length) const {
    if (length < 1 || length >= limit) return -1;  // guards the buffer below
    char lowered[64];
    for (int32_t i = 0; i < length; i++) {
      char c = name[i];
      lowered[i] = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    }
    std::string_view key(lowered, size_t(length));
    for (size_t slot = Hash(key) & mask; slots[slot] >= 0; slot = (slot + 1) & mask)
      if (names[size_t(slots[slot])] == key) return rowOf[size_t(slots[slot])];
    return -1;
  }

private:
  // FNV-1a.
  static uint32_t Hash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ uint8_t(c)) * 16777619u;
    return h;
  }

  std::vector<int32_t> slots;  // position in names, or -1 when free
  std::vector<std::string_view> names;
  std::vector<int32_t> rowOf;
  size_t mask;
  int32_t limit;
};

}  // namespace compiler
