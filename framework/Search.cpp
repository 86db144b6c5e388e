// Substring searches over byte ranges, each with a case-folding twin.
#include <cstring>

#include "framework/Hash.h"
#include "framework/String.h"

namespace {

// Exact compares raw bytes and NoCase compares them after ascii_lower; both return unsigned
// values, so a byte can index the 256-entry skip table.
struct Exact {
  static unsigned char fold(char c) { return static_cast<unsigned char>(c); }
};
struct NoCase {
  static unsigned char fold(char c) { return static_cast<unsigned char>(ascii_lower(c)); }
};

template <class Fold>
int32_t naive(const char* p, int32_t m, const char* t, int32_t n) {
  if (m > n) return -1;
  for (int32_t s = 0; s <= n - m; ++s) {
    int32_t j = 0;
    while (j < m && Fold::fold(t[s + j]) == Fold::fold(p[j])) ++j;
    if (j == m) return s;
  }
  return -1;
}

// Bad-character rule only.
template <class Fold>
int32_t boyer_moore(const char* p, int32_t m, const char* t, int32_t n) {
  if (m > n) return -1;
  int32_t skip[256];
  for (int32_t& s : skip) s = m;
  // Each needle byte maps to the distance from its last occurrence to the needle's end: for "abca"
  // (m 4), a gets 0, c gets 1, b gets 2 and every other byte gets 4.
  for (int32_t j = 0; j < m; ++j) skip[Fold::fold(p[j])] = m - 1 - j;
  int64_t i = m - 1;
  int32_t j = m - 1;
  while (j >= 0) {
    unsigned char c = Fold::fold(t[i]);
    if (c == Fold::fold(p[j])) {
      --i, --j;
      continue;
    }
    // The shift is the larger of the bad-character skip and m - j, which is at least 1, so every
    // mismatch moves forward.
    i += skip[c] > m - j ? skip[c] : m - j;
    if (i >= n) return -1;
    j = m - 1;
  }
  // The loop ends one byte before the match after stepping back over all m bytes; an empty needle
  // returns 0.
  return int32_t(i + 1);
}

// Rolling hash, base 32, prime modulus; residues fit 25 bits, products 64.
template <class Fold>
int32_t rabin_karp(const char* p, int32_t m, const char* t, int32_t n) {
  constexpr uint64_t Q = 33554393;
  if (m > n) return -1;
  uint64_t h = 1, hp = 0, ht = 0;
  // h is 32^(m-1) mod Q, the weight of the byte that leaves the window.
  for (int32_t k = 1; k < m; ++k) h = h * 32 % Q;
  for (int32_t k = 0; k < m; ++k) {
    hp = (hp * 32 + Fold::fold(p[k])) % Q;
    ht = (ht * 32 + Fold::fold(t[k])) % Q;
  }
  for (int32_t s = 0;; ++s) {
    // Equal hashes can collide, so the bytes are compared before a match is reported.
    if (hp == ht) {
      int32_t j = 0;
      while (j < m && Fold::fold(t[s + j]) == Fold::fold(p[j])) ++j;
      if (j == m) return s;
    }
    if (s >= n - m) return -1;
    // Q is added before the leaving byte's weight is subtracted, so the unsigned value never
    // wraps.
    ht = (ht + Q - Fold::fold(t[s]) * h % Q) % Q;
    ht = (ht * 32 + Fold::fold(t[s + m])) % Q;
  }
}

}  // namespace

int32_t search_naive(const char* needle, int32_t m, const char* text, int32_t n) {
  if (m > n) return -1;
  if (m < 1) return 0;  // like the other searches, without reading a needle byte
  // Candidates start at the needle's first byte; memchr/memcmp find the same first match.
  const char* end = text + (n - m) + 1;
  for (const char* s = text; (s = static_cast<const char*>(memchr(s, needle[0], size_t(end - s)))); ++s)
    if (memcmp(s, needle, size_t(m)) == 0) return int32_t(s - text);
  return -1;
}

int32_t search_naive_nocase(const char* needle, int32_t m, const char* text, int32_t n) {
  return naive<NoCase>(needle, m, text, n);
}

int32_t search_boyer_moore(const char* needle, int32_t m, const char* text, int32_t n) {
  return boyer_moore<Exact>(needle, m, text, n);
}

int32_t search_boyer_moore_nocase(const char* needle, int32_t m, const char* text, int32_t n) {
  return boyer_moore<NoCase>(needle, m, text, n);
}

int32_t search_rabin_karp(const char* needle, int32_t m, const char* text, int32_t n) {
  return rabin_karp<Exact>(needle, m, text, n);
}

int32_t search_rabin_karp_nocase(const char* needle, int32_t m, const char* text, int32_t n) {
  return rabin_karp<NoCase>(needle, m, text, n);
}
