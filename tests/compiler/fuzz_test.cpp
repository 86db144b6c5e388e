// Random source texts through the tokenizer and the parser: every one must
// end, without reading outside the text (the inputs sit in exact-size heap
// buffers, so a sanitizer build catches overreads).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "compiler/Tokenizer.h"
#include "tests/compiler/CompileInput.h"

using namespace compiler;

namespace {

// The pieces are fragments of tags, comments, quotes, operators and tag names, so random joins
// reach both tag and expression paths.
const char* const pieces[] = {
    "<", ">", "</", "<!", "<!--", "-->", "\"", "'", "{", "}", "(", ")", "[", "]", "].", ".", ":",
    "-", "--", "+", "=", "/", "\\", " ", "\n", "\t", "\0", "a", "l.x", "5", "1.5", "eq", "and",
    "TnIF", "TnEVAL", "EXPR", "TnCOMMENT", "</TnCOMMENT>", "TnASSEMBLY", "</TnASSEMBLY>", "TnFOO",
    "tnt:x", "fmt", "f(", "[l.f].go(", "'q'", "\xff", "Tn", "TnASSIGN", "NAME", "VALUE", "INDEX",
    "TnFOR", "COUNT", "TnFOREACH", "ARRAY", "ITERATOR", "TnFUNCTION", "TnWHILE", "TnIFDEF",
    "TnFUNCTIONRETURN", "TnELSE", "g.a:b[1]", "s.x",
};

std::string random_source(std::mt19937& random) {
  std::string source;
  size_t count = random() % 120;
  // About one source in four is made of raw random bytes instead of pieces; count is at most 119.
  bool bytes = random() % 4 == 0;
  for (size_t i = 0; i < count; i++) {
    if (bytes) {
      source += char(random() % 256);
    } else {
      const char* piece = pieces[random() % (sizeof pieces / sizeof pieces[0])];
      // The "\0" piece is empty as a C string, so it adds one NUL byte itself.
      source += piece[0] ? std::string(piece) : std::string(1, '\0');
    }
  }
  return source;
}

void scan(const std::string& source, int32_t braceMode) {
  // The buffer is the text's exact size (one byte when empty) and has no terminator, so any read
  // past the length leaves the allocation.
  std::unique_ptr<char[]> text(new char[source.size() ? source.size() : 1]);
  std::copy(source.begin(), source.end(), text.get());
  Tokenizer tokenizer(text.get(), int32_t(source.size()), braceMode);
  *tokenizer.ValueMode() = braceMode;
  const char* token;
  int32_t length;
  // The loop runs at most 4×size+8 steps and cycles through the tokenizer's scans and peeks. Every
  // returned token must lie inside the buffer, and every kind must be within the token range.
  for (int step = 0; step < 4 * int(source.size()) + 8; step++) {
    int32_t kind;
    switch (step % 5) {
      case 0: kind = tokenizer.ScanUntilChar(&token, &length, '"', '\\'); break;
      case 1: kind = tokenizer.ScanUntilText(&token, &length, "-->", 3); break;
      case 2: kind = tokenizer.PeekToken(&token, &length); break;
      default: kind = tokenizer.NextToken(&token, &length); break;
    }
    ASSERT_GE(length, 0);
    if (length > 0) {
      ASSERT_GE(token, text.get());
      ASSERT_LE(token + length, text.get() + source.size());
    }
    ASSERT_TRUE(kind >= Token_Greater && kind <= Token_Other);
  }
}

TEST(Fuzz, RandomSourcesEnd) {
  // The fixed seed repeats the same 8000 sources on each run, and brace mode alternates between
  // them.
  std::mt19937 random(20261214);
  for (int i = 0; i < 8000; i++) {
    std::string source = random_source(random);
    EXPECT_TRUE(compile_input(reinterpret_cast<const uint8_t*>(source.data()), source.size())) << source;
    scan(source, i % 2);
  }
}

}  // namespace
