/*
 * Implements the hashes and case-folding comparisons declared in the header. Both lookup2 entry
 * points share one template that reads every key byte through a fold, either unchanged or
 * ASCII-lowered, so the nocase hash equals the plain hash of the lowered key. The CRC table is
 * built at compile time and drives a byte-at-a-time, MSB-first update.
 */
#include "framework/Hash.h"

#include <array>
#include <cstring>

namespace {

struct Lookup2 {
  uint32_t a = 0x9e3779b9, b = 0x9e3779b9, c;

  void mix() {
    a -= b, a -= c, a ^= c >> 13;
    b -= c, b -= a, b ^= a << 8;
    c -= a, c -= b, c ^= b >> 13;
    a -= b, a -= c, a ^= c >> 12;
    b -= c, b -= a, b ^= a << 16;
    c -= a, c -= b, c ^= b >> 5;
    a -= b, a -= c, a ^= c >> 3;
    b -= c, b -= a, b ^= a << 10;
    c -= a, c -= b, c ^= b >> 15;
  }
};

template <class Fold>
uint32_t lookup2(const unsigned char* k, uint32_t length, uint32_t seed, Fold fold) {
  auto word = [&](uint32_t i) {
    return uint32_t(fold(k[i])) | uint32_t(fold(k[i + 1])) << 8 | uint32_t(fold(k[i + 2])) << 16 |
           uint32_t(fold(k[i + 3])) << 24;
  };
  // Only c takes the seed; a and b start at their fixed defaults. For a 3-byte key no 12-byte
  // block is taken, c gets 3 added, and the three bytes reach a through the zero-padded tail.
  Lookup2 h{.c = seed};
  uint32_t len = length;
  for (; len >= 12; k += 12, len -= 12) {
    h.a += word(0), h.b += word(4), h.c += word(8);
    h.mix();
  }
  h.c += length;
  // The last 0-11 bytes, zero-padded; the low byte of c is kept for the length.
  unsigned char tail[12] = {};
  for (uint32_t i = 0; i < len; ++i) tail[i] = k[i];
  k = tail;
  // The shift by 8 drops tail byte 11, which is always zero because at most 11 bytes remain.
  h.a += word(0), h.b += word(4), h.c += word(8) << 8;
  h.mix();
  return h.c;
}

// Lambdas rather than function pointers, so that the fold is inlined into every byte read.
constexpr auto same = [](unsigned char c) { return c; };
constexpr auto lower = [](unsigned char c) -> unsigned char { return c >= 'A' && c <= 'Z' ? c + 32 : c; };

constexpr std::array<uint32_t, 256> crc_table = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    // Moves the index through eight bit steps from the top, folding in the polynomial whenever a
    // set top bit would fall off.
    for (int bit = 0; bit < 8; ++bit) r = r & 0x80000000u ? r << 1 ^ 0x04C11DB7u : r << 1;
    table[i] = r;
  }
  return table;
}();

}  // namespace

uint32_t lookup2_hash(const void* key, uint32_t length, uint32_t seed) {
  return lookup2(static_cast<const unsigned char*>(key), length, seed, same);
}

uint32_t lookup2_hash_nocase(const void* key, uint32_t length, uint32_t seed) {
  return lookup2(static_cast<const unsigned char*>(key), length, seed, lower);
}

int compare_nocase(const void* a, const void* b, uint32_t n) {
  auto p = static_cast<const char*>(a), q = static_cast<const char*>(b);
  for (uint32_t i = 0; i < n; ++i) {
    auto x = static_cast<signed char>(ascii_lower(p[i])), y = static_cast<signed char>(ascii_lower(q[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool equals_nocase(const char* a, const char* b) {
  size_t length = std::strlen(a);
  // Lengths are checked first, so compare_nocase never reads past either terminator.
  return length == std::strlen(b) && compare_nocase(a, b, uint32_t(length)) == 0;
}

uint32_t crc32_update(uint32_t crc, const void* data, uint32_t length) {
  auto p = static_cast<const unsigned char*>(data);
  for (uint32_t i = 0; i < length; ++i) crc = crc << 8 ^ crc_table[(crc >> 24 ^ p[i]) & 0xFF];
  return crc;
}
