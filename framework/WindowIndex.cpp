// Sampled windows of a growing text, chained by hash.
#include "framework/WindowIndex.h"

#include <cstring>

namespace {

constexpr uint64_t multiplier = 0x9E3779B97F4A7C15ull;
// Work allowed per byte searched for, and at the start.
constexpr int64_t credit_per_byte = 4;
constexpr int64_t first_credit = 1 << 16;

uint64_t word_at(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// Bytes from the start that a and b have in common, up to length.
int32_t common_prefix(const char* a, const char* b, int32_t length) {
  int32_t i = 0;
  for (; i + 8 <= length; i += 8)
    if (uint64_t diff = word_at(a + i) ^ word_at(b + i)) return i + __builtin_ctzll(diff) / 8;
  while (i < length && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

WindowIndex::WindowIndex(int32_t bytes) : credit(first_credit) {
  // About two windows a bucket: the chains stay short and the table small.
  size_t windows = size_t(bytes) / step + 1, size = 16;
  while (2 * size < windows) size *= 2, --shift;
  buckets.assign(size, Bucket{-1, 0});
  older.reserve(windows);
}

size_t WindowIndex::BucketOf(const char* bytes) const {
  uint64_t h = 0;
  for (int i = 0; i < window; i += 8) h = (h ^ word_at(bytes + i)) * multiplier, h ^= h >> 29;
  return size_t((h * multiplier) >> shift);
}

void WindowIndex::Update(const char* content, int32_t used) {
  for (; indexed + window <= used; indexed += step) {
    Bucket& bucket = buckets[BucketOf(content + indexed)];
    older.push_back(bucket.newest);
    bucket.newest = int32_t(older.size() - 1);
    ++bucket.count;
  }
}

int32_t WindowIndex::Find(const char* content, int32_t used, const char* text, int32_t length) {
  credit += credit_per_byte * length;
  int32_t best = -1;
  // An occurrence at o holds an indexed window at o + j for every j with
  // o + j a multiple of step: one class of j for each o modulo step. In each
  // class the first or the last window of the text, whichever is rarer,
  // gives the candidates.
  for (int32_t first = 0; first < step; ++first) {
    int32_t j = first, last = first + (length - window - first) / step * step;
    const Bucket* bucket = &buckets[BucketOf(text + first)];
    if (last != first)
      if (const Bucket* other = &buckets[BucketOf(text + last)]; other->count < bucket->count) bucket = other, j = last;
    for (int32_t number = bucket->newest; number >= 0; number = older[size_t(number)]) {
      int32_t at = number * step - j;
      --credit;
      if (at < 0) break;
      if (at > used - length || (best >= 0 && at >= best)) continue;
      int32_t same = common_prefix(content + at, text, length);
      credit -= same;
      if (same == length) best = at;
    }
  }
  return best;
}
