// Finds where a long text first occurs in a text that grows at its end, from
// the positions of its 32-byte windows at every 16th offset: the search
// behind packing the string pool's long texts, which mostly occur nowhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class WindowIndex {
public:
  static constexpr int32_t window = 32;
  static constexpr int32_t step = 16;
  // Every occurrence of a text this long holds a whole indexed window.
  static constexpr int32_t shortest = window + step - 1;

  // Room made at once for a text of about that many bytes.
  explicit WindowIndex(int32_t bytes);

  // Takes in the bytes appended since the last call (content holds all used).
  void Update(const char* content, int32_t used);
  // Start of the first occurrence of a text of at least shortest bytes
  // wholly inside the used bytes, or -1.
  int32_t Find(const char* content, int32_t used, const char* text, int32_t length);
  // Whether the candidates walked and compared have cost more than a few
  // times the bytes searched for: texts made of runs that recur everywhere,
  // for which a scan that is linear whatever the text should take over.
  bool Spent() const { return credit < 0; }

private:
  // Windows that hash alike, newest first.
  struct Bucket {
    int32_t newest;  // window number (position / step), -1: none
    int32_t count;
  };
  size_t BucketOf(const char* bytes) const;

  std::vector<Bucket> buckets;
  std::vector<int32_t> older;  // by window number: the one before it in its bucket, or -1
  int shift = 60;  // of a 64-bit hash, for 16 buckets
  int32_t indexed = 0;  // position of the next window to take in
  int64_t credit;
};
