/*
 * Checks the MD5 class against published digest suites, against its own one-shot path and against
 * a hand-built final block. The helpers `hex` and `digest_of` turn a message into the 32-character
 * hex string that every test compares. Both the block-boundary and bit-count tests rely on
 * standard MD5 padding: a 0x80 byte, zeros, then a 64-bit little-endian bit count in the last 8
 * bytes of a 64-byte block. The HMAC tests go through the same hex helper by way of `hmac`.
 */
#include "framework/MD5.h"
#include "tests/support/Md5Vectors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string hex(const unsigned char* digest) {
  // The string is built with an explicit length of 32, so the buffer needs no terminating NUL.
  char out[32];
  MD5::ToHex(digest, out);
  return std::string(out, 32);
}

std::string digest_of(const std::string& data) {
  MD5 md5;
  unsigned char digest[16];
  // Digest takes a 32-bit length, so the size is narrowed; every message in these tests is far
  // below that limit.
  md5.Digest(data.data(), uint32_t(data.size()), digest);
  return hex(digest);
}

TEST(MD5, Rfc1321Suite) {
  for (const auto& [message, digest] : test::rfc1321_suite) EXPECT_EQ(digest_of(message), digest) << message;
}

// A message needs 1 padding byte and 8 count bytes after it, so 55 + 9 = 64 fits one block, while
// 56 + 9 = 65 spills into a second block.
TEST(MD5, EveryWayOfFinishingTheLastBlock) {
  struct Case {
    size_t length;
    std::string digest;
  } cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"},   // padding and count fit one block
      {56, "3b0c8ac703f828b04c6c197006d17218"},   // count needs an extra block
      {63, "b06521f39153d618550606be297466d5"},
      {64, "014842d480b571495a4a0363793f7367"},   // a whole block, then padding alone
      {65, "c743a45e0d2e6a95cb859adae0248435"},
      {127, "020406e1d05cdc2aa287641f7ae2cc39"},
      {128, "e510683b3f5ffe4093d021808bc6ff70"},
  };
  for (const Case& c : cases) EXPECT_EQ(digest_of(std::string(c.length, 'a')), c.digest) << c.length;
}

TEST(MD5, UpdateInBlocksThenFinalEqualsOneDigest) {
  std::string data(64 * 3 + 17, 'a');
  MD5 md5;
  // The first two calls feed whole blocks of 64 and 128 bytes, and Final then takes the 17-byte
  // tail, so 209 bytes in total must match the one-shot digest.
  md5.Update(data.data(), 64);
  md5.Update(data.data() + 64, 128);
  unsigned char digest[16];
  md5.Final(data.data() + 192, 17, digest);
  EXPECT_EQ(hex(digest), digest_of(data));
}

TEST(MD5, BitCountIsSixtyFourBits) {
  // Pretend 512 MB were fed: the count in bits is 2^32 and must not wrap to 0.
  MD5 md5;
  // 2^29 bytes times 8 bits is 2^32, which would read as 0 if the count were kept in 32 bits.
  md5.total = uint64_t(1) << 29;
  unsigned char digest[16];
  md5.Final("", 0, digest);

  // This is the only block Final should process: 0x80 and then zeros, because the already-counted
  // input is treated as consumed and no further data is given.
  unsigned char block[64] = {0x80};
  block[60] = 1;  // 2^32 little-endian in bytes 56..63
  MD5 expected;
  // A fresh MD5 object starts from the initial state, so one Transform of this block yields the
  // expected digest words.
  expected.Transform(block);
  const uint32_t state[4] = {expected.A, expected.B, expected.C, expected.D};
  unsigned char bytes[16];
  // This writes each of A, B, C and D as four little-endian bytes; i / 4 picks the word and i % 4
  // the byte within it.
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(state[i / 4] >> (8 * (i % 4)));
  EXPECT_EQ(hex(digest), hex(bytes));
}

std::string hmac(const std::string& data, const std::string& key) {
  MD5 md5;
  unsigned char digest[16];
  md5.HMAC(data.data(), uint32_t(data.size()), key.data(), uint32_t(key.size()), digest);
  return hex(digest);
}

TEST(MD5, Rfc2202HmacSuite) {
  struct Case {
    std::string key, data, digest;
  } cases[] = {
      {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
      {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
      {"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19",
       std::string(50, '\xcd'), "697eaf0aca3a3aea3a75164746ffaa79"},
      {std::string(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "6f630fad67cda0ee1fb1f562db3aa53e"},
  };
  for (const Case& c : cases) EXPECT_EQ(hmac(c.data, c.key), c.digest) << c.data;
}

TEST(MD5, HmacKeyOfExactlyOneBlockIsUsedDirectly) {
  std::string k64;
  for (int i = 0; i < 64; ++i) k64 += char(i);
  // A 64-byte key fills one block and is used as it stands, while the 65-byte key exceeds the
  // block and is hashed first, so the two digests must differ.
  std::string k65 = k64 + char(64);
  EXPECT_EQ(hmac("Sample message", k64), "f5dd494f14a14803b118c944d18dc6d5");
  EXPECT_EQ(hmac("Sample message", k65), "4b6cffc98bedfbab1fd5b155892a9ef2");
}

}  // namespace
