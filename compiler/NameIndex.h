// Exact lookup of the compiler's fixed, lower-case name tables (tags,
// attributes, operators). Names are matched without regard to ASCII case.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class NameIndex {
public:
  // rows: any table whose rows carry `length` and `name`; limit: the
  // length from which a name cannot be in the table.
  template <class Row, size_t N>
  NameIndex(const Row (&rows)[N], int32_t limit) : limit(std::min<int32_t>(limit, 64)) {
    entries.reserve(N);
    for (size_t i = 0; i < N; i++)
      entries.push_back({std::string_view(rows[i].name, rows[i].length), int32_t(i)});
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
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
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const Entry& e, std::string_view k) { return e.name < k; });
    return (it != entries.end() && it->name == key) ? it->row : -1;
  }

private:
  struct Entry {
    std::string_view name;
    int32_t row;
  };
  std::vector<Entry> entries;
  int32_t limit;
};
