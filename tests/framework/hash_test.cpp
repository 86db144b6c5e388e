/*
 * Checks the string hashing helpers against fixed expectations. reference_lookup2 is a second,
 * switch-based implementation of the lookup2 hash, and lookup2_hash must match it on every tail
 * length and on several seeds. Published perfect-hash tables must send each name to its own slot,
 * and the case-folding hash must agree with the plain hash of the lowered key. Two more tests pin
 * the ordering of compare_nocase and the CRC-32 check values, including input fed in two pieces.
 */
#include "framework/Hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Jenkins' lookup2 in its original switch form, to check the tail lanes.
uint32_t reference_lookup2(const unsigned char* k, uint32_t length, uint32_t c) {
  // len counts down the bytes still to read, while length keeps the total that is added into c
  // before the tail.
  uint32_t a = 0x9e3779b9, b = 0x9e3779b9, len = length;
  auto mix = [&] {
    a -= b; a -= c; a ^= (c >> 13);
    b -= c; b -= a; b ^= (a << 8);
    c -= a; c -= b; c ^= (b >> 13);
    a -= b; a -= c; a ^= (c >> 12);
    b -= c; b -= a; b ^= (a << 16);
    c -= a; c -= b; c ^= (b >> 5);
    a -= b; a -= c; a ^= (c >> 3);
    b -= c; b -= a; b ^= (a << 10);
    c -= a; c -= b; c ^= (b >> 15);
  };
  // Reads four bytes as a little-endian word whatever the host order, so bytes 01 02 03 04 give
  // 0x04030201.
  auto w = [&](int i) { return k[i] + (uint32_t(k[i + 1]) << 8) + (uint32_t(k[i + 2]) << 16) + (uint32_t(k[i + 3]) << 24); };
  // Each 12-byte block feeds one word into each of a, b and c. For example, length 29 runs two
  // blocks and leaves len 5 for the switch.
  for (; len >= 12; k += 12, len -= 12) {
    a += w(0), b += w(4), c += w(8);
    mix();
  }
  c += length;
  // Falls through from the highest tail byte down to the first. For c, tail bytes start at shift
  // 8. A tail of 0 adds nothing, so an empty key still gets the final mix of seed and length.
  switch (len) {
    case 11: c += uint32_t(k[10]) << 24; [[fallthrough]];
    case 10: c += uint32_t(k[9]) << 16; [[fallthrough]];
    case 9: c += uint32_t(k[8]) << 8; [[fallthrough]];
    case 8: b += uint32_t(k[7]) << 24; [[fallthrough]];
    case 7: b += uint32_t(k[6]) << 16; [[fallthrough]];
    case 6: b += uint32_t(k[5]) << 8; [[fallthrough]];
    case 5: b += k[4]; [[fallthrough]];
    case 4: a += uint32_t(k[3]) << 24; [[fallthrough]];
    case 3: a += uint32_t(k[2]) << 16; [[fallthrough]];
    case 2: a += uint32_t(k[1]) << 8; [[fallthrough]];
    case 1: a += k[0];
  }
  mix();
  return c;
}

// One generated table. names[i] is the name expected at slot i, and seed, t, u and disp are passed
// unchanged to the hash and to perfect_hash_slot.
struct PerfectTable {
  uint32_t seed;
  int t, u;
  std::vector<const char*> names;  // in slot order
  std::vector<uint8_t> disp;
};

// Published generated tables: every name must land on its own slot.
const PerfectTable tables[] = {
    {254, 6, 5,
     {"that", "or", "if", "you", "was", "as", "by", "which", "3", "5", "for", "i", "have", "0", "re",
      "is", "he", "this", "in", "1", "of", "8", "be", "7", "your", "on", "6", "to", "2", "it", "not",
      "a", "her", "his", "are", "with", "you're", "but", "from", "the", "4", "and", "9"},
     {0, 0, 0, 1, 10, 16, 0, 0, 0, 0, 0, 20, 20, 8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 5, 28, 0, 0, 0, 32, 0, 48, 0,
      36, 0, 32, 0, 0, 0, 33, 32, 56, 0, 1, 0, 48, 0, 2, 0, 0, 43, 0, 48, 2, 58, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0}},
    {256, 3, 2, {"emerg", "debug", "crit", "warning", "info", "err", "notice", "alert"}, {4, 0, 0, 0, 4, 0, 0, 4}},
    {256, 4, 3,
     {"user", "local2", "local1", "local7", "local5", "local4", "local3", "local6", "local0"},
     {3, 0, 0, 1, 0, 6, 0, 0, 0, 2, 0, 0, 0, 0, 0, 15}},
    {256, 3, 2, {"nowait", "perror", "ndelay", "odelay", "pid", "cons"}, {0, 0, 0, 0, 1, 0, 6, 5}},
};

// Hashes each name as written with the table's seed and expects its own index back as the slot.
// The upper-cased spelling, hashed with lookup2_hash_nocase, must give the same hash, so a lookup
// can ignore case.
TEST(Lookup2, GeneratedTablesPlaceEveryNameOnItsSlot) {
  for (const PerfectTable& table : tables) {
    for (uint32_t slot = 0; slot < table.names.size(); ++slot) {
      std::string upper = table.names[slot];
      for (char& c : upper) c = ascii_upper(c);
      uint32_t h = lookup2_hash(table.names[slot], uint32_t(strlen(table.names[slot])), table.seed);
      EXPECT_EQ(perfect_hash_slot(h, table.disp.data(), table.t, table.u), slot) << table.names[slot];
      EXPECT_EQ(lookup2_hash_nocase(upper.data(), uint32_t(upper.size()), table.seed), h) << upper;
    }
  }
}

// Seed 7 makes the random key the same on every run. Lengths 0 to 40 cover zero to three full
// blocks and every tail from 0 to 11, and the 64-byte key is never read past.
TEST(Lookup2, MatchesReferenceOnEveryTailLength) {
  std::mt19937 random(7);
  std::vector<unsigned char> key(64);
  for (auto& b : key) b = static_cast<unsigned char>(random());
  for (uint32_t n = 0; n <= 40; ++n)
    for (uint32_t seed : {0u, 254u, 256u, 0xdeadbeefu})
      EXPECT_EQ(lookup2_hash(key.data(), n, seed), reference_lookup2(key.data(), n, seed)) << n;
}

// Besides letters, the keys hold the bytes just outside the letter ranges ('@', '[', '`', '{') and
// high bytes, none of which ascii_lower may change.
TEST(Lookup2, NocaseEqualsHashOfLoweredKey) {
  const std::string keys[] = {"", "A", "Hello World", "MixedCase12b", "ABCDEFGHIJKLM", "\xC9\xE9[Z]@`{"};
  for (const std::string& key : keys) {
    std::string lowered = key;
    for (char& c : lowered) c = ascii_lower(c);
    EXPECT_EQ(lookup2_hash_nocase(key.data(), uint32_t(key.size()), 0),
              lookup2_hash(lowered.data(), uint32_t(lowered.size()), 0)) << key;
  }
  // Only ASCII letters fold: 0xC9 and 0xE9 stay different.
  EXPECT_NE(lookup2_hash_nocase("\xC9", 1, 0), lookup2_hash_nocase("\xE9", 1, 0));
}

// The results show each byte folded to lower case and then compared as a signed char. So 0xE9 is
// negative and sorts below 'a', '_' (0x5F) sorts below 'a' (0x61), and 'Z' becomes 'z' (0x7A),
// above '[' (0x5B).
TEST(CompareNocase, OrdersFoldedSignedBytes) {
  struct Case {
    const char *a, *b;
    uint32_t n;
    int expected;
  } cases[] = {
      {"\xE9", "a", 1, -1},           // high bytes are negative
      {"a", "\xE9", 1, 1},
      {"xyz", "abc", 0, 0},           // nothing compared
      {"HeLLo", "hello", 5, 0},
      {"ABC", "abd", 3, -1},
      {"Z", "[", 1, 1},               // 'z' after '[' once folded to lower case
      {"_", "a", 1, -1},
      {"ab\0x", "AB\0y", 4, -1},      // does not stop at a NUL
      {"abcX", "abcY", 3, 0},         // only n bytes
  };
  for (const Case& c : cases) EXPECT_EQ(compare_nocase(c.a, c.b, c.n), c.expected) << c.a << " " << c.b;
}

// The empty input finalises to 0. The 256-byte buffer is hashed as 100 bytes and then 156 bytes,
// so the state returned by crc32_update is carried into the second call.
TEST(Crc32, Bzip2CheckValues) {
  struct Case {
    std::string data;
    uint32_t crc;
  } cases[] = {
      {"123456789", 0xFC891918},
      {"The quick brown fox jumps over the lazy dog", 0x459DEE61},
      {"", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(crc32_final(crc32_update(crc32_init(), c.data.data(), uint32_t(c.data.size()))), c.crc) << c.data;

  unsigned char all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
  uint32_t crc = crc32_update(crc32_init(), all, 100);
  EXPECT_EQ(crc32_final(crc32_update(crc, all + 100, 156)), 0xB6B5EE95u);  // fed in two pieces
}

}  // namespace
