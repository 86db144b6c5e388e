/*
 * Computes MD5 digests over 64-byte blocks, with an HMAC built on the same state. Init sets the
 * four state words and the byte total, Update feeds whole blocks through Transform, and Final
 * hashes the rest with padding and the bit length, then writes the 16-byte digest. Calls therefore
 * go Init, any number of Updates, then one Final; Digest and HMAC run that sequence themselves.
 */
#include "framework/MD5.h"

#include <cstring>
#include <utility>

namespace {

// One constant per step, indexed by the step number.
constexpr uint32_t sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Rotation amounts, with one row per round of 16 steps, cycling through its four entries.
constexpr int shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr int word_index(int i) {
  constexpr int start[4] = {0, 1, 5, 0}, stride[4] = {1, 5, 3, 7};
  // Picks the message word for each step: i = 17 gives (1 + 5) % 16 = 6, and i = 35 gives (5 + 9)
  // % 16 = 14.
  return (start[i / 16] + stride[i / 16] * (i % 16)) % 16;
}

// s is always between 4 and 23 here, so neither shift reaches 32.
constexpr uint32_t rotl(uint32_t v, int s) { return v << s | v >> (32 - s); }

// One of the 64 steps; the roles of the four words rotate by one each step,
// and every constant is known at compile time so the rounds unroll fully.
template <int i>
inline void step(uint32_t* s, const uint32_t* x) {
  // Only a is a reference; b, c and d are copies. Step 0 writes s[0] with b = s[1], and step 1
  // writes s[3] with b = s[0].
  uint32_t &a = s[(64 - i) % 4], b = s[(65 - i) % 4], c = s[(66 - i) % 4], d = s[(67 - i) % 4];
  uint32_t f;
  // Takes c's bits where b has ones and d's elsewhere; the second round's form does the same, with
  // d choosing between b and c.
  if constexpr (i < 16) f = d ^ (b & (c ^ d));
  else if constexpr (i < 32) f = c ^ (d & (b ^ c));
  else if constexpr (i < 48) f = b ^ c ^ d;
  else f = c ^ (b | ~d);
  a = b + rotl(a + f + x[word_index(i)] + sine[i], shifts[i / 16][i % 4]);
}

template <int... I>
inline void rounds(uint32_t* s, const uint32_t* x, std::integer_sequence<int, I...>) {
  (step<I>(s, x), ...);
}

void store_le(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

void MD5::Init() {
  A = 0x67452301, B = 0xefcdab89, C = 0x98badcfe, D = 0x10325476;
  total = 0;
}

void MD5::DecodeBlock(const unsigned char* block, uint32_t* words) {
  for (int i = 0; i < 16; ++i, block += 4)
    words[i] = uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 | uint32_t(block[3]) << 24;
}

void MD5::Transform(const unsigned char* block) {
  uint32_t x[16];
  DecodeBlock(block, x);
  uint32_t s[4] = {A, B, C, D};
  // The comma fold runs the 64 steps in order, from 0 to 63.
  rounds(s, x, std::make_integer_sequence<int, 64>());
  A += s[0], B += s[1], C += s[2], D += s[3];
}

void MD5::Update(const void* data, uint32_t length) {
  auto p = static_cast<const unsigned char*>(data);
  total += length;
  for (uint32_t n = length / 64; n; --n, p += 64) Transform(p);
}

void MD5::Final(const void* data, uint32_t length, unsigned char* digest) {
  auto p = static_cast<const unsigned char*>(data);
  for (uint32_t n = length / 64; n; --n, p += 64) Transform(p);
  total += length;
  // The 0x80 byte and the 8-byte length must fit after the rest: 55 leftover bytes fit one padded
  // block, while 60 need two.
  uint32_t rest = length % 64, padded = rest < 56 ? 64 : 128;
  unsigned char last[128] = {};
  if (rest) memcpy(last, p, rest);
  last[rest] = 0x80;
  uint64_t bits = total * 8;
  // The bit count is stored low word first, each word little-endian.
  store_le(last + padded - 8, uint32_t(bits));
  store_le(last + padded - 4, uint32_t(bits >> 32));
  for (uint32_t offset = 0; offset < padded; offset += 64) Transform(last + offset);
  store_le(digest, A), store_le(digest + 4, B), store_le(digest + 8, C), store_le(digest + 12, D);
}

void MD5::Digest(const void* data, uint32_t length, unsigned char* digest) {
  Init();
  Final(data, length, digest);
}

void MD5::HMAC(const void* data, uint32_t length, const void* key, uint32_t key_length, unsigned char* digest) {
  unsigned char block[64] = {}, inner[16];
  // A key longer than a block is replaced by its 16-byte digest, and the rest of the block stays
  // zero.
  if (key_length > 64) Digest(key, key_length, block);
  else if (key_length) memcpy(block, key, key_length);
  for (unsigned char& b : block) b ^= 0x36;
  Init();
  Update(block, 64);
  Final(data, length, inner);
  // Turns the inner pad into the outer pad without rebuilding the key block.
  for (unsigned char& b : block) b ^= 0x36 ^ 0x5c;
  Init();
  Update(block, 64);
  Final(inner, 16, digest);
}

// Writes 32 characters and no terminator.
void MD5::ToHex(const unsigned char* digest, char* out) {
  for (int i = 0; i < 16; ++i) {
    *out++ = "0123456789abcdef"[digest[i] >> 4];
    *out++ = "0123456789abcdef"[digest[i] & 15];
  }
}
