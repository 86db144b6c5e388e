/*
 * Checks the Base64 codec and three buffer-returning coders against tables of plain and coded
 * strings: attribute escaping, entity escaping and NUL removal. The run helper is the common path
 * for the returning coders. Each coder gets a pointer and a length, and hands back a buffer plus,
 * through the two references, its text length and its allocated size. encode64 and decode64
 * instead size a std::string themselves, let base64_encode or base64_decode write into it, and cut
 * it to the count returned. The size checks pin down how each coder grows its buffer, not only the
 * text it produces.
 */
#include "framework/Base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

using Coder = char* (*)(const char*, int32_t, int32_t&, int32_t&);

// What a returning coder produced: the text up to its reported length, and the allocated size of
// its buffer.
struct Coded {
  std::string text;
  int32_t size;
};

// Every coder must leave a NUL at buffer[length] and return memory that free can release; the text
// is copied out before the buffer is freed.
Coded run(Coder coder, const std::string& input) {
  int32_t length = -2, size = -2;
  char* buffer = coder(input.data(), int32_t(input.size()), length, size);
  EXPECT_EQ(buffer[length], 0);
  Coded result{std::string(buffer, size_t(length)), size};
  free(buffer);
  return result;
}

std::string encode64(const std::string& data) {
  // Four output characters per group of three bytes, plus slack. For example, 5 input bytes give
  // 5/3*4+4 = 8 places for "Zm9vYmE=", and 3 bytes give 8 places of which "Zm9v" uses 4.
  std::string out(data.size() / 3 * 4 + 4, '?');
  out.resize(size_t(base64_encode(data.data(), out.data(), int32_t(data.size()))));
  return out;
}

std::string decode64(const std::string& text) {
  // Four characters decode to at most three bytes, so the text's length is always enough room.
  std::string out(text.size(), '?');
  out.resize(size_t(base64_decode(text.data(), out.data(), int32_t(text.size()))));
  return out;
}

TEST(Base64, Rfc4648Vectors) {
  // The last pair is built with an explicit length so its trailing NUL byte is part of the input.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\0", 3), "//4A"},
  };
  for (const auto& [plain, coded] : cases) {
    EXPECT_EQ(encode64(plain), coded);
    EXPECT_EQ(decode64(coded), plain);
  }
}

TEST(Base64, DecodeIgnoresPartialGroupAndZeroesStrangers) {
  EXPECT_EQ(decode64("Zm9vYg"), "foo");        // trailing partial group dropped
  EXPECT_EQ(decode64("Zm9vY"), "foo");
  EXPECT_EQ(decode64("Zm9"), "");
  // Four zero sextets make 24 zero bits, hence three NUL bytes.
  EXPECT_EQ(decode64("!!!!"), std::string(3, '\0'));  // outside the alphabet counts as 0
  EXPECT_EQ(decode64("Zg=x"), "f");            // '=' third: one byte
  EXPECT_EQ(decode64("Zm8="), "fo");           // '=' fourth: two bytes
}

TEST(Base64, RoundTripsRandomBytes) {
  // The fixed seed keeps the bytes the same on every run, and lengths 0 to 99 cover each remainder
  // modulo 3, so every padding form takes the round trip.
  std::mt19937 random(11);
  for (int n = 0; n < 100; ++n) {
    std::string data(size_t(n), '\0');
    for (char& c : data) c = char(random());
    EXPECT_EQ(decode64(encode64(data)), data);
  }
}

TEST(AttributeCoding, EncodesAndDecodes) {
  // In these pairs a space becomes '+', and letters, digits, "*-.@_" and byte 0x7f pass through.
  // Every other byte, NUL, '+' and '%' included, becomes '%' with two uppercase hex digits.
  const std::pair<std::string, std::string> encoded[] = {
      {"a b", "a+b"},
      {"/~\xff", "%2F%7E%FF"},
      {"AZaz09*-.@_\x7f", "AZaz09*-.@_\x7f"},
      {std::string("a\0b", 3), "a%00b"},
      {"+%", "%2B%25"},
  };
  for (const auto& [plain, coded] : encoded) {
    EXPECT_EQ(run(attribute_encode, plain).text, coded);
    EXPECT_EQ(run(attribute_decode, coded).text, plain);
  }
  // Decoding accepts lowercase hex and copies a '%' that is not followed by two hex digits
  // unchanged, together with what follows it.
  const std::pair<std::string, std::string> decoded[] = {
      {"%2f", "/"},  {"%zz", "%zz"}, {"a%4", "a%4"}, {"ab%", "ab%"}, {"%g1x", "%g1x"}, {"x+y", "x y"},
  };
  for (const auto& [coded, plain] : decoded) EXPECT_EQ(run(attribute_decode, coded).text, plain) << coded;
}

TEST(AttributeCoding, BufferAlwaysHasRoomForTheTerminator) {
  // 256 escapes fill the first 768-byte buffer exactly; the NUL needs one more step.
  Coded slashes = run(attribute_encode, std::string(256, '/'));
  EXPECT_EQ(slashes.text.size(), 768u);
  // The start is the input length plus 512: the escapes use up all of 256 + 512 = 768, so one more
  // 512 step gives 1280.
  EXPECT_EQ(slashes.size, 1280);
  // Three plain bytes need no growth: 3 + 512.
  EXPECT_EQ(run(attribute_encode, "abc").size, 3 + 512);
  // The decoder sizes its buffer as input length plus one: 4 + 1 = 5.
  EXPECT_EQ(run(attribute_decode, "a%41").size, 5);
}

TEST(AttributeCoding, MinusOneMeansUpToTheNul) {
  int32_t length, size;
  // A length of -1 makes the coder read up to the first NUL, so only "a b" is encoded and the size
  // is that length plus 512.
  char* buffer = attribute_encode("a b\0c", -1, length, size);
  EXPECT_STREQ(buffer, "a+b");
  EXPECT_EQ(size, 3 + 512);
  free(buffer);
}

TEST(EntityCoding, EncodesTheSixCharacters) {
  // Each of the six characters gets its entity; plain 'x' passes through.
  EXPECT_EQ(run(entity_encode, "\"&()<>x").text, "&quot;&amp;&#40;&#41;&lt;&gt;x");
  // 200 quotes give 1200 bytes: the 712-byte start grows by 512-byte steps.
  Coded quotes = run(entity_encode, std::string(200, '"'));
  EXPECT_EQ(quotes.text.size(), 1200u);
  // 200 + 512 = 712 is too small for 1200 bytes and the NUL; one 512 step gives 1224.
  EXPECT_EQ(quotes.size, 1224);
}

TEST(EntityCoding, Decodes) {
  const std::pair<std::string, std::string> cases[] = {
      {"&quot;&amp;&#40;&#41;&lt;&gt;", "\"&()<>"},
      {"&AMP;&Lt;&QuOt;", "&<\""},
      {"&nbsp;x", "&nbsp;x"},            // unknown entity copied
      {"&a b&lt;", "&a b<"},             // white space ends the look-ahead
      {"&a\tb;", "&a\tb;"},
      {"x&lt", "x<"},                    // a known name at the end needs no ';'
      {"x&l", "x&l"},
      {"&", "&"},
      {"&;", "&;"},
      {"&a&lt;", "&a&lt;"},             // copied through the ';'
      {"a&&gt;", "a&&gt;"},
  };
  for (const auto& [coded, plain] : cases) {
    Coded decoded = run(entity_decode, coded);
    EXPECT_EQ(decoded.text, plain) << coded;
    // For every case the decoded buffer is sized at the coded length plus one; no output here is
    // longer than its input.
    EXPECT_EQ(decoded.size, int32_t(coded.size()) + 1);
  }
}

TEST(CopyWithoutNuls, DropsNulBytes) {
  int32_t count, size;
  // NUL bytes at the start, middle and end are dropped. The count is 3, a NUL still follows the
  // kept bytes at buffer[count], and the size is the 7 input bytes plus one.
  char* buffer = copy_without_nuls(std::string("\0a\0\0bc\0", 7).data(), 7, count, size);
  EXPECT_EQ(std::string(buffer, size_t(count) + 1), std::string("abc\0", 4));
  EXPECT_EQ(size, 8);
  free(buffer);
}

}  // namespace
