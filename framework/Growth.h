// How arrays that fill up grow: by at least their step and at least double,
// so that filling one with n entries copies O(n) entries in all, also where
// every growth moves the block (as under AddressSanitizer).
#pragma once

#include <algorithm>
#include <cstdint>

// The capacity after a growth of an array that holds capacity entries.
inline int32_t grown_capacity(int32_t capacity, int32_t step) {
  int64_t grown = std::max<int64_t>(int64_t(capacity) + step, int64_t(capacity) * 2);
  return int32_t(std::min<int64_t>(grown, INT32_MAX));
}
