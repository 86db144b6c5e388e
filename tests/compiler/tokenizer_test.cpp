/*
 * Tests Tokenizer both on in-memory buffers and on files opened through the file manager of a
 * Win32CompilerApplication. The tokens helper renders each token as "kind:text" up to the end
 * token, so cases give kind numbers, with 17 as the end kind. Brace mode surrounds the text with
 * empty brace tokens, and value mode changes which characters join an identifier. ScanUntilChar,
 * ScanUntilText and SkipPageText are checked for the kind, length and text they return, and for
 * the line count Line() reports afterwards.
 */
#include "compiler/Tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/Win32CompilerApplication.h"
#include "tests/support/ScratchDir.h"

using namespace compiler;

namespace {

// "kind:text" for every token up to the end of the text.
std::string tokens(const std::string& source, int32_t braceMode = 0, bool valueMode = false) {
  // Value mode is set through the pointer ValueMode() returns, before the first token is read. The
  // guard ends the loop after 1000 tokens if the end token never comes. Text is read only when
  // length is positive.
  Tokenizer tokenizer(source.data(), int32_t(source.size()), braceMode);
  *tokenizer.ValueMode() = valueMode;
  std::string out;
  for (int guard = 0; guard < 1000; guard++) {
    const char* text;
    int32_t length;
    int32_t kind = tokenizer.NextToken(&text, &length);
    if (!out.empty()) out += " ";
    out += std::to_string(kind) + ":" + std::string(length > 0 ? text : "", size_t(length));
    if (kind == Token_End) break;
  }
  return out;
}

// Outside value mode, '-' and ':' stay inside an identifier ("x--", "TnLOCALIZED-TEXT",
// "abc:def"). After a number, "--" is its own token, and "12.5" is a number, a dot and a number. A
// run of mixed whitespace is one token, and bytes that fit no other class each come out alone with
// kind 19.
TEST(Tokenizer, Tokens) {
  struct Case {
    const char* source;
    const char* expected;
  } cases[] = {
      {"", "17:"},
      {"a+-b", "3:a 7:+ 7:- 3:b 17:"},
      {"a++b", "3:a 7:++ 3:b 17:"},
      {"x--", "3:x-- 17:"},
      {"1--", "8:1 7:-- 17:"},
      {"12.5", "8:12 14:. 8:5 17:"},
      {"<TnIF EXPR=\"{a}\">", "1:< 3:TnIF 15:  3:EXPR 4:= 5:\" 10:{ 3:a 11:} 5:\" 0:> 17:"},
      {"TnLOCALIZED-TEXT abc:def", "3:TnLOCALIZED-TEXT 15:  3:abc:def 17:"},
      {"a\\b", "3:a\\b 17:"},
      {"!'()$*,/:[]", "2:! 6:' 12:( 13:) 7:$ 7:* 7:, 7:/ 7:: 7:[ 7:] 17:"},
      {"#%&;?@^`|~", "19:# 19:% 19:& 19:; 19:? 19:@ 19:^ 19:` 19:| 19:~ 17:"},
      {" \t\r\n\v\fx", "15: \t\r\n\v\f 3:x 17:"},
      {"_a1 9z", "3:_a1 15:  8:9 3:z 17:"},
      {"\x80\x01", "19:\x80 19:\x01 17:"},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.source), c.expected) << c.source;
}

// The embedded NUL ends the text with length 0, but the position still moves past it, so the next
// call returns "b".
TEST(Tokenizer, NulByteReadsAsTheEnd) {
  Tokenizer tokenizer("a\0b", 3, 0);
  const char* text;
  int32_t length;
  EXPECT_EQ(tokenizer.NextToken(&text, &length), Token_Identifier);
  EXPECT_EQ(tokenizer.NextToken(&text, &length), Token_End);
  EXPECT_EQ(length, 0);
  // Scanning goes on past it, so a caller that does not stop cannot loop.
  EXPECT_EQ(tokenizer.NextToken(&text, &length), Token_Identifier);
}

// Value mode splits "abc:def" and "x-1" apart. A backslash keeps the next character inside the
// identifier, and a trailing backslash stays as its last byte.
TEST(Tokenizer, ValueModeIdentifiers) {
  struct Case {
    const char* source;
    const char* expected;
  } cases[] = {
      {"l.x-1", "3:l 14:. 3:x 7:- 8:1 17:"},
      {"a\\-b", "3:a\\-b 17:"},
      {"abc:def", "3:abc 7:: 3:def 17:"},
      {"a\\", "3:a\\ 17:"},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.source, 0, true), c.expected) << c.source;
}

// Brace mode 1 yields an empty open brace first and an empty close brace just before the end, even
// for empty text.
TEST(Tokenizer, BraceModeAddsSyntheticBraces) {
  EXPECT_EQ(tokens("x eq 1", 1), "10: 3:x 15:  3:eq 15:  8:1 11: 17:");
  EXPECT_EQ(tokens("", 1), "10: 17:");
}

// Peeking twice returns the same token without using it up; the following NextToken returns it and
// only then moves on to the space.
TEST(Tokenizer, PeekReturnsTheSameTokenAgain) {
  Tokenizer tokenizer("ab cd", 5, 0);
  const char* text;
  int32_t length;
  EXPECT_EQ(tokenizer.PeekToken(&text, &length), Token_Identifier);
  EXPECT_EQ(tokenizer.PeekToken(&text, &length), Token_Identifier);
  EXPECT_EQ(tokenizer.NextToken(&text, &length), Token_Identifier);
  EXPECT_EQ(std::string(text, size_t(length)), "ab");
  EXPECT_EQ(tokenizer.NextToken(&text, &length), Token_Whitespace);
}

struct Scan {
  int32_t kind;
  std::string text;
  int32_t line;
};

// Scans a fresh tokenizer up to the given stop, with backslash as the escape, and returns the
// kind, the text and Line() afterwards.
Scan scan_char(const std::string& source, char stop) {
  Tokenizer tokenizer(source.data(), int32_t(source.size()), 0);
  const char* text;
  int32_t length;
  int32_t kind = tokenizer.ScanUntilChar(&text, &length, stop, '\\');
  return {kind, std::string(text, size_t(length)), tokenizer.Line()};
}

// The found stop is part of the text. A stop after an escape is skipped, and without a stop the
// whole rest comes back as unterminated. Each newline crossed adds one line, even an escaped one,
// as the count of 2 in the seventh case shows. Two backslashes escape each other, so the quote
// after them stops the scan.
TEST(Tokenizer, ScanUntilChar) {
  struct Case {
    const char* source;
    int32_t kind;
    const char* text;
    int32_t lines;
  } cases[] = {
      {"ab\\\"c\"rest", Token_Other, "ab\\\"c\"", 0},
      {"abc", Token_Unterminated, "abc", 0},
      {"", Token_End, "", 0},
      {"\"", Token_Other, "\"", 0},
      // An escape pair at the very end: the stop is escaped, so not found.
      {"ab\\\"", Token_Unterminated, "ab\\\"", 0},
      // A lone escape at the end is a plain byte.
      {"ab\\", Token_Unterminated, "ab\\", 0},
      {"a\\\nb\n\"", Token_Other, "a\\\nb\n\"", 2},
      {"\\\\\"x", Token_Other, "\\\\\"", 0},
  };
  for (const Case& c : cases) {
    Scan s = scan_char(c.source, '"');
    EXPECT_EQ(s.kind, c.kind) << c.source;
    EXPECT_EQ(s.text, c.text) << c.source;
    EXPECT_EQ(s.line, c.lines) << c.source;
  }
}

// The match ignores case, and the terminator counts in the length: "body\n" is 5 bytes plus 12
// gives 17, and 400 + 1 + 12 gives 413. When the terminator is never found, all text is returned
// as unterminated, including a partial terminator at the very end (400 + 8 = 408).
TEST(Tokenizer, ScanUntilText) {
  std::string longBody(400, 'x');
  struct Case {
    std::string source;
    int32_t kind;
    size_t length;
    int32_t lines;
  } cases[] = {
      {"body\n</TNCOMMENT>after", Token_Other, 17, 1},
      {"body</tncomment>", Token_Other, 16, 0},
      {longBody + "\n</TnComment>" + longBody, Token_Other, 413, 1},
      {"no end here\n", Token_Unterminated, 12, 1},
      {longBody + "</TnComm", Token_Unterminated, 408, 0},
  };
  for (const Case& c : cases) {
    Tokenizer tokenizer(c.source.data(), int32_t(c.source.size()), 0);
    const char* text;
    int32_t length;
    EXPECT_EQ(tokenizer.ScanUntilText(&text, &length, "</tncomment>", 12), c.kind);
    EXPECT_EQ(size_t(length), c.length);
    EXPECT_EQ(tokenizer.Line(), c.lines);
  }
}

// The first call takes the synthetic open brace. The scan then ends at the synthetic close brace
// with no text, instead of searching "abc" for the terminator.
TEST(Tokenizer, ScanUntilTextInBraceModeEndsWithTheSyntheticBrace) {
  Tokenizer tokenizer("abc", 3, 1);
  const char* text;
  int32_t length;
  tokenizer.NextToken(&text, &length);  // the synthetic '{'
  EXPECT_EQ(tokenizer.ScanUntilText(&text, &length, "-->", 3), Token_CloseBrace);
  EXPECT_EQ(length, 0);
}

// "a\n\nb \n" holds three newlines, two of them in one whitespace token, and Line() starts at 0,
// so it ends at 3.
TEST(Tokenizer, LinesCountEveryNewlineOnce) {
  Tokenizer tokenizer("a\n\nb \n", 6, 0);
  const char* text;
  int32_t length;
  while (tokenizer.NextToken(&text, &length) != Token_End) {
  }
  EXPECT_EQ(tokenizer.Line(), 3);
}

// SkipPageText returns how many bytes it passed after the current token and counts their newlines.
// In the first case it passes " cd\n ef\n", 8 bytes and 2 lines, and stops before '<'. A backslash
// does not protect the '<' after it. A NUL byte stops the skip and then reads as the end. A
// pending peeked token, or value mode, makes it skip nothing.
TEST(Tokenizer, SkipPageTextStopsBeforeTheNextTagOrNulByte) {
  struct Case {
    std::string source;
    bool peek;          // a token pushed back before the skip
    bool valueMode;
    int32_t skipped;    // bytes after the first token
    int32_t line;
    const char* after;  // the next token as "kind:text"
  } cases[] = {
      {"ab cd\n ef\n<x", false, false, 8, 2, "1:<"},
      {"ab \\<x\n", false, false, 2, 0, "1:<"},
      {std::string("a\nb\0\n<", 6), false, false, 2, 1, "17:"},
      {"abc", false, false, 0, 0, "17:"},
      {"a bc<", true, false, 0, 0, "15: "},
      {"a bc<", false, true, 0, 0, "15: "},
  };
  for (const Case& c : cases) {
    Tokenizer tokenizer(c.source.data(), int32_t(c.source.size()), 0);
    *tokenizer.ValueMode() = c.valueMode;
    const char* text;
    int32_t length;
    tokenizer.NextToken(&text, &length);
    if (c.peek) tokenizer.PeekToken(&text, &length);
    EXPECT_EQ(tokenizer.SkipPageText(), c.skipped) << c.source;
    EXPECT_EQ(tokenizer.Line(), c.line) << c.source;
    int32_t kind = tokenizer.NextToken(&text, &length);
    EXPECT_EQ(std::to_string(kind) + ":" + std::string(length > 0 ? text : "", size_t(length)), c.after)
        << c.source;
  }
  // The synthetic '{' of a brace-mode text still comes first.
  Tokenizer braced("a b", 3, 1);
  // The open brace of brace mode is still pending, so nothing is skipped.
  EXPECT_EQ(braced.SkipPageText(), 0);
}

// The application needs argc and a writable argv, so program and argv are declared before
// application and are therefore built before it.
class TokenizerFile : public ::testing::Test {
protected:
  std::string Write(const std::string& name, const std::string& content) {
    std::string path = scratch.prefix() + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  test::ScratchDir scratch{"tokenizer"};
  char program[5] = "tnc1";
  char* argv[2] = {program, nullptr};
  Win32CompilerApplication application{1, argv};
};

// An empty file opens successfully, and its first token is the end.
TEST_F(TokenizerFile, EmptyFileOpensWithAnEmptyText) {
  Tokenizer tokenizer(application.GetFileManager());
  ASSERT_TRUE(tokenizer.Open(Write("tokenizer_empty.src", "").c_str()));
  const char* text;
  int32_t length;
  EXPECT_EQ(tokenizer.NextToken(&text, &length), Token_End);
}

// Opening a directory fails with the system text "Is a directory"; a path through missing folders
// fails with some non-empty reason.
TEST_F(TokenizerFile, OpenFailures) {
  Tokenizer directory(application.GetFileManager());
  EXPECT_FALSE(directory.Open(scratch.path().c_str()));
  EXPECT_STREQ(directory.Error().CStr(), "Is a directory");

  Tokenizer missing(application.GetFileManager());
  EXPECT_FALSE(missing.Open((scratch.prefix() + "no/such/file.src").c_str()));
  EXPECT_GT(missing.Error().length, 0);
}

TEST_F(TokenizerFile, SuspendAndResumeContinueWhereScanningStopped) {
  std::string path = Write("tokenizer_resume.src", "one\ntwo three");
  Tokenizer tokenizer(application.GetFileManager());
  ASSERT_TRUE(tokenizer.Open(path.c_str()));
  EXPECT_STREQ(tokenizer.Name().CStr(), path.c_str());
  const char* text;
  int32_t length;
  tokenizer.NextToken(&text, &length);
  tokenizer.NextToken(&text, &length);
  tokenizer.Suspend();
  ASSERT_TRUE(tokenizer.Resume());
  EXPECT_EQ(tokenizer.NextToken(&text, &length), Token_Identifier);
  EXPECT_EQ(std::string(text, size_t(length)), "two");
  EXPECT_EQ(tokenizer.Line(), 1);
}

}  // namespace

// A large file's text read long ago is given back as reading goes on; what
// the parser still holds of it reads the same when touched again.
TEST_F(TokenizerFile, TextGivenBackAfterReadingReadsTheSameAgain) {
  std::string source;
  // Builds about 9 MiB of lines, every 64th one (starting with the first) ending in " <b>", so the
  // file is large and its tags break the page text into many runs.
  for (int i = 0; source.size() < (9u << 20); i++) source += "line " + std::to_string(i) + (i % 64 ? "\n" : " <b>\n");
  std::string path = Write("tokenizer_large.src", source);
  Tokenizer tokenizer(application.GetFileManager());
  ASSERT_TRUE(tokenizer.Open(path.c_str()));
  const char* first;
  int32_t firstLength;
  ASSERT_EQ(tokenizer.NextToken(&first, &firstLength), Token_Identifier);
  const char* text;
  int32_t length;
  int32_t kind;
  int32_t tokens = 0;
  size_t consumed = size_t(firstLength);
  while ((kind = tokenizer.NextToken(&text, &length)) != Token_End) {
    // Each token must match the source at the running offset, and the bytes SkipPageText passes
    // over are added to that offset, so together they must cover the whole file.
    ASSERT_EQ(std::string(text, size_t(length)), source.substr(consumed, size_t(length)));
    consumed += size_t(length) + size_t(tokenizer.SkipPageText());
    // Bounds the loop in case the end token never comes.
    ASSERT_LT(++tokens, 1 << 24);
  }
  EXPECT_EQ(consumed, source.size());
  EXPECT_EQ(tokenizer.Line(), int32_t(std::count(source.begin(), source.end(), '\n')));
  // The pointer to the first token, taken before anything else was read, must still show the first
  // 12 bytes after the whole file has been read.
  EXPECT_EQ(std::string(first, 12), source.substr(0, 12));
}
