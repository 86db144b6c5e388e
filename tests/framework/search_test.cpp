/*
 * Checks six substring search functions against std::string::find, which serves as the model. They
 * are the exact and ASCII case-folding forms of the naive, Boyer-Moore and Rabin-Karp methods.
 * Each takes the needle and its length, then the text and its length, and returns the offset of
 * the first match or -1. Fixed edge cases, random texts over small alphabets and a long run of
 * high bytes are run through every method.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "framework/String.h"

namespace {

using Search = int32_t (*)(const char*, int32_t, const char*, int32_t);

struct Method {
  const char* name;
  Search search;
  bool nocase;
};

const Method methods[] = {
    {"naive", search_naive, false},
    {"naive_nocase", search_naive_nocase, true},
    {"boyer_moore", search_boyer_moore, false},
    {"boyer_moore_nocase", search_boyer_moore_nocase, true},
    {"rabin_karp", search_rabin_karp, false},
    {"rabin_karp_nocase", search_rabin_karp_nocase, true},
};

// Folds only A to Z, so '[' never matches '{' and a high byte matches only itself, as the edge
// cases require.
std::string lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

// The model: the first occurrence, after ASCII folding for the nocase forms.
int32_t model(const Method& m, const std::string& needle, const std::string& text) {
  size_t pos = m.nocase ? lowered(text).find(lowered(needle)) : text.find(needle);
  return pos == std::string::npos ? -1 : int32_t(pos);
}

int32_t find(const Method& m, const std::string& needle, const std::string& text) {
  return m.search(needle.data(), int32_t(needle.size()), text.data(), int32_t(text.size()));
}

// exact is the result expected from the exact forms and folded from the nocase forms; 'HELLO' in
// 'say hello' gives -1 exactly but 4 when folded.
TEST(Search, EdgePositions) {
  struct Case {
    std::string needle, text;
    int32_t exact, folded;
  } cases[] = {
      {"ab", "abxxab", 0, 0},                // at 0
      {"yz", "xxxxyz", 4, 4},                // at n - m
      {"whole", "whole", 0, 0},
      {"longer", "long", -1, -1},
      {"a", "", -1, -1},
      {"abc", "ababcabc", 2, 2},             // partial match, then restart
      {"aab", "aaab", 1, 1},
      {"HELLO", "say hello", -1, 4},
      {"HeLLo", "hello", -1, 0},
      {"\xC9", "\xE9\xC9", 1, 1},            // high bytes match only themselves
      {"\xE9", "\xC9", -1, -1},
      {"[", "{", -1, -1},
      {std::string("\0b", 2), std::string("a\0b", 3), 1, 1},
  };
  for (const Method& m : methods)
    for (const Case& c : cases)
      EXPECT_EQ(find(m, c.needle, c.text), m.nocase ? c.folded : c.exact) << m.name << " " << c.needle;
}

TEST(Search, AgreesWithModelOnRandomTexts) {
  // A fixed seed keeps every run on the same texts.
  std::mt19937 random(3);
  // The third alphabet holds NUL, 0x7F, 0x80 and 0xFF, bytes at the edges of both signed and
  // unsigned char, with a case pair beside them.
  const std::string alphabets[] = {"ab", "aAbB", std::string("\x00\x7f\x80\xff" "aA", 6)};
  for (const std::string& alphabet : alphabets) {
    for (int round = 0; round < 400; ++round) {
      // Texts are 0 to 63 bytes and needles 1 to 6, so empty texts and needles longer than the
      // text both occur.
      std::string text(random() % 64, ' '), needle(1 + random() % 6, ' ');
      for (char& c : text) c = alphabet[random() % alphabet.size()];
      for (char& c : needle) c = alphabet[random() % alphabet.size()];
      if (round % 3 == 0 && needle.size() <= text.size())  // plant one to make hits common
        text.replace(random() % (text.size() - needle.size() + 1), needle.size(), needle);
      for (const Method& m : methods) EXPECT_EQ(find(m, needle, text), model(m, needle, text)) << m.name;
    }
  }
}

TEST(Search, RabinKarpRollsOverLongTextsOfHighBytes) {
  // The only match starts at 5000, after 5000 bytes of 0xFF, so the rolling hash must be carried
  // across thousands of high bytes before it finds the needle.
  std::string text(5000, '\xff');
  text += "\xfe\xff\xfe";
  text += std::string(100, '\xff');
  EXPECT_EQ(find(methods[4], "\xfe\xff\xfe", text), 5000);
  EXPECT_EQ(find(methods[5], "\xfe\xff\xfe", text), 5000);
}

}  // namespace
