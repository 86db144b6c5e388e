#include "framework/TextMatcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct Case {
  std::vector<std::string> texts;
  std::vector<std::string> pieces;  // scanned in turn
};

// After each piece, every text's first end agrees with a search of all the
// bytes scanned so far.
void expect_first_ends(const Case& c) {
  int32_t total = 0;
  for (auto& text : c.texts) total += int32_t(text.size());
  TextMatcher matcher(total);
  std::vector<int32_t> keys;
  for (auto& text : c.texts) keys.push_back(matcher.Add(text.data(), int32_t(text.size())));
  matcher.Finish();
  std::string scanned;
  for (auto& piece : c.pieces) {
    matcher.Scan(piece.data(), int32_t(piece.size()));
    scanned += piece;
    for (size_t i = 0; i < c.texts.size(); ++i) {
      size_t at = scanned.find(c.texts[i]);
      int32_t end = at == std::string::npos ? -1 : int32_t(at + c.texts[i].size());
      ASSERT_EQ(matcher.FirstEnd(keys[i]), end) << c.texts[i] << " in " << scanned;
    }
  }
}

TEST(TextMatcher, FirstEndsAsTheTextGrows) {
  Case cases[] = {
      // Texts inside texts, found together at one end.
      {{"he", "she", "his", "hers"}, {"ushers", "his", "she"}},
      // A match across the pieces, and one that only a later piece completes.
      {{"abc", "bcd", "cd"}, {"ab", "c", "d"}},
      // Periodic texts: each first seen when the run is long enough.
      {{"a", "aa", "aaa", "aaaa", "aab"}, {"a", "a", "aa", "b", "aaaa"}},
      // Equal texts share a key; a text never scanned stays unfound.
      {{"xy", "xy", "zz"}, {"axyb"}},
      // Bytes of every value.
      {{std::string("\0\xff", 2), std::string("\xff\0", 2)}, {std::string("\xff\0\xff", 3)}},
  };
  for (auto& c : cases) expect_first_ends(c);
  TextMatcher matcher(8);
  int32_t first = matcher.Add("xy", 2);
  EXPECT_EQ(matcher.Add("xy", 2), first);
  EXPECT_NE(matcher.Add("x", 1), first);
}

TEST(TextMatcher, RandomTextsAndPieces) {
  std::mt19937 random(9);
  auto word = [&](int alphabet, int longest) {
    std::string text(1 + random() % size_t(longest), ' ');
    for (char& c : text) c = char('a' + random() % size_t(alphabet));
    return text;
  };
  for (int round = 0; round < 40; ++round) {
    int alphabet = 1 + round % 4;
    Case c;
    for (int i = 0; i < 30; ++i) c.texts.push_back(word(alphabet, 1 + round % 9));
    for (int i = 0; i < 12; ++i) c.pieces.push_back(word(alphabet, 6));
    expect_first_ends(c);
  }
}

}  // namespace
