/*
 * Tests String, a byte buffer with public data, length and capacity, whose blocks hold the text
 * plus a NUL, rounded up to a multiple of 24 bytes. A default String has no buffer, and most
 * operations that produce text give it one even when the text is empty. A few operations keep or
 * create the bufferless state, which operator= and moves treat specially. Embedded NULs survive
 * copying, appending and prepending but end the text for operations that rebuild it. Search
 * helpers, Base64, ReplaceAll, white-space editing and split_string are checked on edge inputs.
 */
#include "framework/String.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Treats a bufferless String as empty and keeps embedded NULs by copying exactly length bytes.
std::string text(const String& s) { return s.data ? std::string(s.data, size_t(s.length)) : std::string(); }

// Every buffer the class allocates keeps a NUL after the text.
void expect_terminated(const String& s) {
  ASSERT_NE(s.data, nullptr);
  EXPECT_EQ(s.data[s.length], 0);
  // Capacity must leave room for the NUL after the last byte.
  EXPECT_GE(s.capacity, s.length + 1);
}

TEST(String, DefaultAllocatesNothing) {
  String s;
  EXPECT_EQ(s.data, nullptr);
  EXPECT_EQ(s.capacity, 0);
  EXPECT_EQ(s.length, 0);
  EXPECT_STREQ(s.CStr(), "");
  EXPECT_TRUE(s == "");
}

TEST(String, CapacityIsTheNeededSizeRoundedTo24) {
  // Pairs of length and expected capacity. The needed size is length + 1, rounded up to 24: 23
  // bytes fit in 24, but 24 bytes need 25 and get 48, and 100 bytes need 101 and get 120.
  const std::pair<int32_t, int32_t> cases[] = {{1, 24}, {22, 24}, {23, 24}, {24, 48}, {47, 48}, {48, 72}, {100, 120}};
  for (auto [length, capacity] : cases) {
    String s(std::string(size_t(length), 'x').c_str(), length);
    EXPECT_EQ(s.capacity, capacity) << length;
    expect_terminated(s);
  }
  String empty;
  // Even empty text allocates one 24-byte block.
  empty.Assign("", 0);
  EXPECT_EQ(empty.capacity, 24);
  expect_terminated(empty);
  String null_text(nullptr);
  EXPECT_EQ(null_text.capacity, 24);
}

TEST(String, AssignKeepsABufferThatIsBigEnough) {
  // 40 bytes need 41, so capacity is 48, and a shorter Assign keeps that block.
  String s(std::string(40, 'x').c_str());
  char* buffer = s.data;
  s.Assign("short");
  EXPECT_EQ(s.data, buffer);
  EXPECT_EQ(s.capacity, 48);
  // The source overlaps the destination: 'hor' is read from inside 'short' in the same buffer.
  s.Assign(s.data + 1, 3);  // from inside its own buffer
  EXPECT_EQ(text(s), "hor");
  expect_terminated(s);
}

TEST(String, CopiesOfAStringWithoutBuffer) {
  String none;
  String copy(none);
  // Copying a bufferless String gives the copy an empty 24-byte buffer.
  EXPECT_NE(copy.data, nullptr);
  EXPECT_EQ(copy.capacity, 24);

  String target("kept");
  target = none;  // operator= ignores a String without a buffer
  EXPECT_EQ(text(target), "kept");
  target.Assign(none);  // Assign empties
  EXPECT_EQ(text(target), "");
  expect_terminated(target);
}

TEST(String, AppendCharGrowsOneStepBeforeTheBufferIsFull) {
  String s;
  s.AppendChar('a');
  EXPECT_EQ(s.capacity, 24);
  // After this loop the length is 22 and the capacity is still 24.
  for (int i = 1; i < 22; ++i) s.AppendChar(char('a' + i));
  EXPECT_EQ(s.capacity, 24);
  s.AppendChar('w');  // length 22: 22 + 2 reaches the capacity
  EXPECT_EQ(s.capacity, 48);
  EXPECT_EQ(text(s), "abcdefghijklmnopqrstuvw");
  expect_terminated(s);
}

// A long text built piece by piece keeps the 24-byte rounding at every step,
// whatever the allocator does with the block underneath.
TEST(String, LongTextsBuiltByAppendingKeepTheRoundedCapacity) {
  // Gives the expected capacity for a needed size: 25 becomes 48 and 48 stays 48.
  auto rounded = [](int64_t needed) { return int32_t((needed + 23) / 24 * 24); };
  String s("");
  std::string model;
  int32_t capacity = 24;
  for (int i = 0; i < 20000; ++i) {
    if (i % 3 == 0) {
      // AppendChar's rule: once length + 2 reaches the capacity, it grows by one 24-byte step,
      // computed as rounded(capacity + 1), as 24 to 48 at length 22.
      if (int64_t(model.size()) + 2 >= capacity) capacity = rounded(capacity + 1);
      s.AppendChar(char('a' + i % 26));
      model += char('a' + i % 26);
    } else {
      std::string piece(size_t(1 + i % 40), char('A' + i % 26));
      // Append's rule: it grows only when the text plus its NUL no longer fits, straight to the
      // rounded needed size; a length of 30 and a piece of 40 need 71 and give 72.
      if (capacity < int64_t(model.size() + piece.size()) + 1) capacity = rounded(int64_t(model.size() + piece.size()) + 1);
      s.Append(piece.data(), int32_t(piece.size()));
      model += piece;
    }
    // ASSERT stops at the first step where the capacities part, and i shows which step it was.
    ASSERT_EQ(s.capacity, capacity) << i;
  }
  EXPECT_EQ(text(s), model);
  expect_terminated(s);
}

// The text to append may be the String's own, and the buffer may move.
TEST(String, AppendsFromItsOwnBufferWhenItMustGrow) {
  String s("abcdefghijklmnopqrstuvw");  // 23 bytes: capacity 24 and full
  std::string model = text(s);
  for (int i = 0; i < 8; ++i) {
    // The source is the String's own buffer, which the append may move, so the bytes must be taken
    // before the old block goes. The first step appends 22 bytes to 23, needing 46 and giving
    // capacity 48.
    s.Append(s.data + 1, s.length - 1);
    model += model.substr(1);
    ASSERT_EQ(text(s), model) << i;
    EXPECT_EQ(s.capacity, int32_t((model.size() + 1 + 23) / 24 * 24)) << i;
    expect_terminated(s);
  }
}

TEST(String, AppendPrependAndConcatenation) {
  String s;
  s.Append("abc");
  EXPECT_EQ(s.capacity, 24);
  s.Append(std::string(30, 'd').c_str(), 21);  // 24 bytes of text need 25
  EXPECT_EQ(s.capacity, 48);
  EXPECT_EQ(s.length, 24);
  // 27 bytes plus the NUL fit in 48, so this append copies within the same block.
  s.Append(s.data, 3);  // from its own buffer, in place
  EXPECT_EQ(text(s).substr(21), "dddabc");
  expect_terminated(s);

  String p("cd");
  p.Prepend("ab");
  EXPECT_EQ(text(p), "abcd");
  EXPECT_EQ(p.capacity, 24);
  String none;
  // Prepending empty text to a bufferless String still allocates 24 bytes.
  none.Prepend("");
  EXPECT_EQ(none.capacity, 24);
  expect_terminated(none);

  String n("x");
  // An int appends its decimal digits, while an empty String and a null pointer add nothing.
  n += 42;
  n += '-';
  n += "y";
  n += String("z");
  n += String();
  n += static_cast<const char*>(nullptr);
  EXPECT_EQ(text(n), "x42-yz");

  EXPECT_EQ(text(String("a") + String("b")), "ab");
  EXPECT_EQ(text(String() + String()), "");
  // Concatenating two bufferless Strings still yields an allocated empty buffer.
  EXPECT_NE((String() + String()).data, nullptr);
  EXPECT_EQ(text(String("a") + "b"), "ab");
  EXPECT_EQ(text("a" + String("b")), "ab");
  EXPECT_EQ(text(static_cast<const char*>(nullptr) + String()), "");
  EXPECT_EQ(text(String("n") + -7), "n-7");
  EXPECT_EQ(text(String() + 5), "5");
  EXPECT_EQ(text('c' + String("at")), "cat");
  // The char operand is added as one byte even when it is NUL.
  EXPECT_EQ(text('\0' + String("x")), std::string("\0x", 2));
}

TEST(String, IntAssignmentAdoptsA24ByteBuffer) {
  String s(std::string(60, 'x').c_str());
  // Written as -2147483647 - 1 because 2147483648 does not fit in int, so the minimum cannot be a
  // negated literal.
  s = -2147483647 - 1;
  EXPECT_EQ(text(s), "-2147483648");
  // The 72-byte block held for 60 bytes is replaced by a 24-byte one, enough for the 11 characters
  // and NUL.
  EXPECT_EQ(s.capacity, 24);
}

TEST(String, AdoptTakesTheBufferOnlyWhenTheTerminatorFits) {
  char* small = static_cast<char*>(malloc(10));
  memcpy(small, "hello", 5);
  // Length 5 is below capacity 10, so the NUL fits and the String takes the block itself.
  String s(small, 5, 10);
  EXPECT_EQ(s.data, small);
  EXPECT_EQ(s.capacity, 10);
  EXPECT_EQ(text(s), "hello");
  expect_terminated(s);

  char* full = static_cast<char*>(malloc(5));
  memcpy(full, "world", 5);
  // Five bytes in a five-byte block leave no room for the NUL, so the text goes into a new 24-byte
  // buffer instead.
  s.Adopt(full, 5, 5);
  EXPECT_EQ(s.capacity, 24);
  EXPECT_EQ(text(s), "world");
  expect_terminated(s);

  char* one = static_cast<char*>(malloc(1));
  // Length 0 in one byte leaves room for the NUL, so this block is taken.
  s.Adopt(one, 0, 1);
  s.SetChar('q');  // a 1-byte buffer cannot hold a byte and its NUL
  EXPECT_EQ(text(s), "q");
  expect_terminated(s);
}

TEST(String, DetachAndFree) {
  String s("owned");
  // Detach hands the buffer to the caller, who frees it, and leaves the String bufferless.
  char* buffer = s.Detach();
  EXPECT_EQ(s.data, nullptr);
  EXPECT_EQ(s.capacity, 0);
  EXPECT_STREQ(buffer, "owned");
  free(buffer);
  String t("x");
  t.Free();
  EXPECT_EQ(t.data, nullptr);
  // The copy is released with free, so it must come from the malloc family.
  char* copy = duplicate_text("dup");
  EXPECT_STREQ(copy, "dup");
  free(copy);
}

TEST(String, EmbeddedNulsSurviveCopyingButNotRebuilding) {
  // The NUL sits at index 2, so operations that stop at it see only 'a '.
  const std::string raw("a \0 b ", 6);
  String s(raw.data(), 6);
  EXPECT_EQ(text(String(s)), raw);
  String t("x");
  t.Append(raw.data(), 6);
  t.Prepend(raw.data(), 6);
  EXPECT_EQ(text(t), raw + "x" + raw);

  auto rebuilt = [&](void (String::*op)()) {
    String c(s);
    (c.*op)();
    return text(c);
  };
  // The white-space edits, From, After and ReplaceAll all end at the NUL: Trim gives 'a', and
  // After(0) gives the one byte after index 0.
  EXPECT_EQ(rebuilt(&String::CollapseWhitespace), "a ");
  EXPECT_EQ(rebuilt(&String::Trim), "a");
  EXPECT_EQ(rebuilt(&String::TrimLeft), "a ");
  EXPECT_EQ(text(s.From(0)), "a ");
  EXPECT_EQ(text(s.After(0)), " ");
  String r(s);
  r.ReplaceAll("a", "b");
  EXPECT_EQ(text(r), "b ");
}

TEST(String, FindAndCount) {
  String s("abcabcab");
  // Find takes an optional start offset; 'cab' occurs at 2 and 5, so starting at 6 finds nothing.
  EXPECT_EQ(s.Find("cab"), 2);
  EXPECT_EQ(s.Find("cab", 3), 5);
  EXPECT_EQ(s.Find("cab", 6), -1);
  // An empty needle is never found.
  EXPECT_EQ(s.Find(""), -1);
  EXPECT_EQ(s.Find("abcabcabc"), -1);
  EXPECT_EQ(s.Find("ab", 8), -1);
  EXPECT_EQ(String().Find("a"), -1);
  EXPECT_EQ(s.IndexOf("b"), 1);
  EXPECT_TRUE(s.Contains("bca", 0));
  EXPECT_FALSE(s.Contains("bca", 5));
  // 'aa' in 'aaaa' is counted at 0, 1 and 2.
  EXPECT_EQ(String("aaaa").Count("aa"), 3);  // overlapping hits count
  EXPECT_EQ(s.Count("x"), 0);
  // HasCharFrom looks from the given offset on, and the last 'c' is at 5.
  EXPECT_TRUE(s.HasCharFrom('c', 5));
  EXPECT_FALSE(s.HasCharFrom('c', 6));
  EXPECT_FALSE(String().HasCharFrom('a', 0));
}

TEST(String, IsCharAtAndTailEqualsNoCase) {
  String s("abc");
  EXPECT_TRUE(s.IsCharAt('c', 2));
  EXPECT_TRUE(s.IsCharAt('\0', 3));  // the terminator
  EXPECT_FALSE(s.IsCharAt('\0', 4));
  String none;
  EXPECT_TRUE(none.IsCharAt('\0', 0));
  EXPECT_FALSE(none.IsCharAt('a', 0));

  String name("Script.TNS");
  // The tail from offset 6 is '.TNS' and must match the whole argument ignoring case, so a shorter
  // or longer argument fails.
  EXPECT_TRUE(name.TailEqualsNoCase(".tns", 6));
  EXPECT_FALSE(name.TailEqualsNoCase(".tn", 6));
  EXPECT_FALSE(name.TailEqualsNoCase(".tnsx", 6));
  // An empty tail at the end matches an empty argument.
  EXPECT_TRUE(name.TailEqualsNoCase("", 10));
  EXPECT_TRUE(none.TailEqualsNoCase("", 0));
}

TEST(String, Extracting) {
  String s("key=value=more");
  // Substring takes start and end offsets and clips an end past the text, so (10, 99) gives
  // 'more'. Every result, empty ones included, must hold a terminated buffer.
  struct Case {
    String result;
    std::string expected;
  } cases[] = {
      {s.Substring(4, 9), "value"},
      {s.Substring(10, 99), "more"},
      {s.Substring(14, 20), ""},
      {s.Left(3), "key"},
      {s.Left(99), "key=value=more"},
      {s.Left(0), ""},
      {s.LeftOf("="), "key"},
      {s.LeftOf("#"), "key=value=more"},
      {s.From(10), "more"},
      {s.From(14), ""},
      {s.After(13), ""},
      {s.After(3), "value=more"},
      {s.FromFirst("=", 4), "=more"},
      {s.FromFirst("#", 0), ""},
      {s.AfterFirst("=", 0), "value=more"},
      {s.AfterFirst("=v", 0), "alue=more"},
      {s.AfterFirst("#", 0), ""},
      {String("MiXed 9").Lower(), "mixed 9"},
      {String("MiXed \xe9").Upper(), "MIXED \xe9"},
      {String("7").PadLeft(3, '0'), "007"},
      {String("1234").PadLeft(3, '0'), "1234"},
      {String("ab").PadRight(5, '.'), "ab..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(c.result), c.expected);
    expect_terminated(c.result);
  }
  // A negative count yields a bufferless String.
  EXPECT_EQ(s.Left(-1).data, nullptr);
  // Padding with NUL bytes still counts them in the length.
  EXPECT_EQ(text(String("x").PadLeft(3, '\0')), std::string("\0\0x", 3));
  // None of the extractions changed the source.
  EXPECT_EQ(text(s), "key=value=more");
}

TEST(String, Base64) {
  // Six bytes make eight characters with no padding, and five bytes end with one '='.
  EXPECT_EQ(text(String("foobar").Base64Encode()), "Zm9vYmFy");
  EXPECT_EQ(text(String("fooba").Base64Encode()), "Zm9vYmE=");
  EXPECT_EQ(text(String("Zm9vYg==").Base64Decode()), "foob");
  EXPECT_EQ(text(String().Base64Encode()), "");
  // Decoding nothing still returns an allocated buffer.
  EXPECT_NE(String().Base64Decode().data, nullptr);
  std::string binary(256, '\0');
  for (int i = 0; i < 256; ++i) binary[size_t(i)] = char(i);
  String round(binary.data(), 256);
  // All 256 byte values, NUL included, must survive encoding then decoding.
  EXPECT_EQ(text(round.Base64Encode().Base64Decode()), binary);
}

TEST(String, ReplaceAll) {
  struct Case {
    // Matches are replaced left to right without overlap, so 'aa' in 'aaaa' gives 'bb'. A null
    // replacement deletes each match, and an empty needle changes nothing.
    const char *before, *needle, *replacement, *after;
  } cases[] = {
      {"aaaa", "aa", "b", "bb"},
      {"a-b-c", "-", nullptr, "abc"},
      {"a-b-c", "-", "--", "a--b--c"},
      {"-a-", "-", "+", "+a+"},
      {"abc", "abc", "", ""},
      {"xyz", "", "q", "xyz"},
  };
  for (const Case& c : cases) {
    String s(c.before);
    s.ReplaceAll(c.needle, c.replacement);
    EXPECT_EQ(text(s), c.after) << c.before;
    expect_terminated(s);
  }
  String absent(std::string(30, 'x').c_str());
  char* buffer = absent.data;
  // 30 bytes gave capacity 48, and with no match the same buffer is kept.
  absent.ReplaceAll("y", "z");
  EXPECT_EQ(absent.data, buffer);
  EXPECT_EQ(absent.capacity, 48);
}

TEST(String, CaseAndWhitespace) {
  // Each op works in place and only on ASCII letters, so 0xC9 and 0xE9 keep their case.
  // CollapseWhitespace leaves each run of white space as its first byte: two spaces, a tab and a
  // space become one space, and CR LF LF becomes CR.
  struct Case {
    void (String::*op)();
    const char *before, *after;
  } cases[] = {
      {&String::ToLower, "ABC \xC9z", "abc \xC9z"},
      {&String::ToUpper, "abc \xE9Z", "ABC \xE9Z"},
      {&String::CollapseWhitespace, "a  \t b\r\n\nc ", "a b\rc "},
      {&String::Trim, " \t\r\n a b \n", "a b"},
      {&String::Trim, "   ", ""},
      {&String::TrimLeft, "\n\t a b ", "a b "},
      {&String::TrimLeft, "\v a", "\v a"},  // only space, tab, CR and LF
  };
  for (const Case& c : cases) {
    String s(c.before);
    int32_t capacity = s.capacity;
    (s.*c.op)();
    EXPECT_EQ(text(s), c.after) << c.before;
    // In-place edits never reallocate.
    EXPECT_EQ(s.capacity, capacity);
    expect_terminated(s);
  }
  String none;
  none.Trim();
  none.CollapseWhitespace();
  none.ToLower();
  // None of these allocates for a bufferless String.
  EXPECT_EQ(none.data, nullptr);
}

TEST(String, ShortenAndTruncate) {
  String s("abcdef");
  // Shorten(n) cuts n bytes and returns the new length, here 6 - 2 = 4.
  EXPECT_EQ(s.Shorten(2), 4);
  EXPECT_EQ(s.length, 4);
  EXPECT_EQ(s.Shorten(9), -5);  // negative: nothing changes
  EXPECT_EQ(s.length, 4);
  s.Shorten(-3);  // never lengthens past the text
  EXPECT_EQ(s.length, 4);
  s.Truncate(-1);
  EXPECT_EQ(s.length, 4);
  // Truncate ignores -1 and a value past the length, and here cuts to 1.
  s.Truncate(9);
  EXPECT_EQ(s.length, 4);
  s.Truncate(1);
  EXPECT_EQ(s.length, 1);
  EXPECT_EQ(text(s.From(0)), "a");  // reads stop at the length, not at the old NUL
  s.Append("z");
  // The append lands right after the new length, overwriting the old bytes.
  EXPECT_EQ(text(s), "az");
  expect_terminated(s);
}

TEST(String, PrependCharOfNulStillMovesTheText) {
  String s("abc");
  const char* before = s.data;
  // No byte is added, yet the text is moved to a new block.
  s.PrependChar('\0');
  EXPECT_EQ(text(s), "abc");
  EXPECT_NE(s.data, before);
  s.PrependChar('>');
  EXPECT_EQ(text(s), ">abc");
}

TEST(String, SplitString) {
  // split_string fills at most room items and returns a count. A trailing separator still sets an
  // extra empty item that the count leaves out, so 'a', tab, 'b', tab gives count 2 with 'a', 'b'
  // and ''. An empty separator makes the whole text one item, and room 0 writes nothing.
  struct Case {
    const char *src, *separator;
    int32_t room, count;
    std::vector<std::string> items;  // items expected to be assigned
  } cases[] = {
      {"a\tb\t", "\t", 7, 2, {"a", "b", ""}},
      {"a\tb\tc", "\t", 2, 2, {"a", "b"}},
      {"a\tb\tc", "\t", 7, 3, {"a", "b", "c"}},
      {"a::b", "::", 7, 2, {"a", "b"}},
      {"\t\t", "\t", 7, 2, {"", "", ""}},
      {"whole", "", 3, 1, {"whole"}},
      {"whole", "", 0, 0, {}},
      {"x y", " ", 0, 0, {}},
  };
  for (const Case& c : cases) {
    String items[7];
    for (String& item : items) item = "unset";
    EXPECT_EQ(split_string(String(c.src), items, c.room, c.separator), c.count) << c.src;
    for (size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(text(items[i]), c.items[i]) << c.src << " " << i;
    // The slot after the last expected item must still hold 'unset', so nothing was written past
    // it.
    EXPECT_EQ(text(items[c.items.size()]), "unset") << c.src;
  }
  String items[2];
  EXPECT_EQ(split_string(String(), items, 2, "\t"), 0);
  // A bufferless source gives count 0 but still empties the first item.
  EXPECT_EQ(text(items[0]), "");
}

TEST(String, MovingKeepsTheBufferlessState) {
  // Left(-1) gives a bufferless temporary, and moving it keeps data null.
  String moved(String().Left(-1));
  EXPECT_EQ(moved.data, nullptr);
  String target("kept");
  // Move assignment from a bufferless String leaves the target as it was.
  target = String().Left(-1);
  EXPECT_EQ(text(target), "kept");
  target = String("new");
  EXPECT_EQ(text(target), "new");
}

}  // namespace
