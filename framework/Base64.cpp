/*
 * Encodes bytes as base64 text and decodes it back, using the 64-character alphabet and a reverse
 * table built from it at compile time. The encoder pads a final group of one or two bytes with
 * '='. The decoder reads whole 4-character groups only, so any trailing partial group is dropped.
 */
#include "framework/Base64.h"

#include <array>

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet decode as 0.
constexpr std::array<unsigned char, 256> values = [] {
  std::array<unsigned char, 256> table{};
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
  return table;
}();

}  // namespace

int32_t base64_encode(const char* src, char* dst, int32_t length) {
  auto in = reinterpret_cast<const unsigned char*>(src);
  char* out = dst;
  int32_t i = 0;
  for (; i + 2 < length; i += 3) {
    uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
    *out++ = alphabet[v >> 18];
    *out++ = alphabet[v >> 12 & 63];
    *out++ = alphabet[v >> 6 & 63];
    *out++ = alphabet[v & 63];
  }
  if (i < length) {
    uint32_t v = uint32_t(in[i]) << 16 | (i + 1 < length ? uint32_t(in[i + 1]) << 8 : 0);
    *out++ = alphabet[v >> 18];
    *out++ = alphabet[v >> 12 & 63];
    *out++ = i + 1 < length ? alphabet[v >> 6 & 63] : '=';
    *out++ = '=';
  }
  return int32_t(out - dst);
}

int32_t base64_decode(const char* src, char* dst, int32_t length) {
  auto in = reinterpret_cast<const unsigned char*>(src);
  char* out = dst;
  for (int32_t i = 0; i + 3 < length; i += 4) {
    uint32_t v = uint32_t(values[in[i]]) << 18 | uint32_t(values[in[i + 1]]) << 12 |
                 uint32_t(values[in[i + 2]]) << 6 | values[in[i + 3]];
    *out++ = char(v >> 16);
    // A '=' in the third place means the group carried one byte, and a '=' in the fourth place
    // means two. For example, "QQ==" gives v = 0x410000 and writes only 0x41.
    if (in[i + 2] == '=') continue;
    *out++ = char(v >> 8);
    if (in[i + 3] == '=') continue;
    *out++ = char(v);
  }
  return int32_t(out - dst);
}
