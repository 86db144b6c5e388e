// The template lexer and keyword table: token kinds, their spans and locations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "template/Parser.h"
#include "template/Tokens.h"

namespace {

using namespace tmpl;

// "kind:text" for every token up to the end of input.
std::string tokens_of(const std::string& source) {
  // Each call pulls one token at a time and writes it as "kind:text", joined by blanks; keywords
  // print as "KW:text" and single-character tokens as the character alone.
  tcParser parser;
  parser.SetSource(source.data(), int32_t(source.size()));
  std::string out;
  // The cap of 100 tokens keeps a lexer that never reports END from hanging the test; every case
  // below needs far fewer.
  for (int n = 0; n < 100; n++) {
    tcParseTree* node = nullptr;
    TemplateLocation at{};
    int32_t token = parser.NextToken(&node, &at);
    // The token's text is taken as length bytes from its start, so it need not end in a NUL, and a
    // null text gives an empty string.
    std::string text(node->text ? node->text : "", size_t(node->length));
    delete node;
    // The node is deleted before this check, so the END node is freed as well.
    if (token == END) break;
    if (!out.empty()) out += ' ';
    // The names table assumes the tokens from IDENTIFIER to END_OPEN are consecutive in this
    // order. For example, WHITESPACE - IDENTIFIER = 2 selects "WS". Codes at or above ARRAY are
    // keywords, and any lower code is the character itself, as with '='.
    if (token >= IDENTIFIER && token <= END_OPEN) {
      static const char* const names[] = {"ID", "NUM", "WS", "TEXT", "/>", "</"};
      out += std::string(names[token - IDENTIFIER]) + ":" + text;
    } else if (token >= ARRAY) {
      out += "KW:" + text;
    } else {
      out += std::string(1, char(token));
    }
  }
  return out;
}

TEST(TemplateLexer, Tokens) {
  // A number takes at most one dot, so "12.5.7" splits into NUM:12.5, TEXT:. and NUM:7. Whitespace
  // at the very end yields no token. An embedded NUL ends the input, so only "a" is seen.
  const std::pair<std::string, std::string> cases[] = {
      {"<tnt:if", "< KW:tnt : KW:if"},
      {"</TNT:IF>", "</:</ KW:TNT : KW:IF >"},
      {"a/b", "ID:a TEXT:/ ID:b"},
      {"/>", "/>:/>"},
      {"/ >", "TEXT:/ WS:  >"},
      {"12.5.7", "NUM:12.5 TEXT:. NUM:7"},
      {"3abc", "NUM:3 ID:abc"},
      {"a_1b if2 IF", "ID:a_1b WS:  ID:if2 WS:  KW:IF"},
      {"\\tnt:if", "ID:\\tnt : KW:if"},
      {"\\<x y", "ID:\\<x WS:  ID:y"},
      {"a<", "ID:a TEXT:<"},
      {"a  ", "ID:a"},
      {std::string("a\0b", 3), "ID:a"},
      {"\xC3\xA9t\xC3\xA9", "TEXT:\xC3\xA9 ID:t TEXT:\xC3\xA9"},
      {"=\"'&;:", "= \" ' & ; :"},
      {"x=1.", "ID:x = NUM:1."},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(tokens_of(source), expected) << source;
}

TEST(TemplateLexer, LocationsEndAtTheLastByte) {
  tcParser parser;
  std::string source = "ab\n  <";
  parser.SetSource(source.data(), int32_t(source.size()));
  // Each entry is first line, first column, last line, last column. "\n  " starts on the newline
  // at 1:3 and ends on the second blank at 2:2. END starts one past the last byte, 2:4, and ends
  // on it, 2:3.
  const TemplateLocation expected[] = {{1, 1, 1, 2}, {1, 3, 2, 2}, {2, 3, 2, 3}, {2, 4, 2, 3}};
  for (const TemplateLocation& want : expected) {
    tcParseTree* node = nullptr;
    TemplateLocation at{};
    parser.NextToken(&node, &at);
    EXPECT_EQ(at.firstLine, want.firstLine);
    EXPECT_EQ(at.firstColumn, want.firstColumn);
    EXPECT_EQ(at.lastLine, want.lastLine);
    EXPECT_EQ(at.lastColumn, want.lastColumn);
    // The node carries the same first and last lines as the location it came with.
    EXPECT_EQ(node->firstLine, want.firstLine);
    EXPECT_EQ(node->lastLine, want.lastLine);
    delete node;
  }
}

TEST(TemplateLexer, PushBackReadsTheSameTokenAgain) {
  tcParser parser;
  std::string source = "ab cd";
  parser.SetSource(source.data(), int32_t(source.size()));
  tcParseTree* node = nullptr;
  TemplateLocation at{};
  parser.NextToken(&node, &at);
  delete node;
  // The blank after "ab" is at column 3, which the re-read must report again.
  EXPECT_EQ(parser.NextToken(&node, &at), WHITESPACE);
  parser.PushBack(node);
  EXPECT_EQ(parser.NextToken(&node, &at), WHITESPACE);
  EXPECT_EQ(at.firstColumn, 3);
  delete node;
}

TEST(TemplateKeywords, EveryKeywordInAnyCaseAndNothingElse) {
  const char* names[] = {"array", "comment", "else", "elseif", "exit", "expr", "foreach", "foreachcontinue",
                         "foreachstop", "global", "if", "item", "iterator", "tnt", "tnta", "tnte", "name", "param",
                         "assign", "value", "while", "whilecontinue", "whilestop", "tarn", "compresswhitespace",
                         "output", "on", "off", "eval"};
  // Keyword tokens are numbered consecutively from ARRAY in exactly the order of names.
  int32_t token = ARRAY;
  for (const char* name : names) {
    const TemplateKeyword* keyword = tcKeywordLookup::Lookup(name, -1);
    ASSERT_NE(keyword, nullptr) << name;
    EXPECT_EQ(keyword->token, token++) << name;
    std::string upper(name);
    // Subtracting 32 upper-cases a letter only because every name is lowercase ASCII letters.
    // Lookup is then expected to return the very same table entry.
    for (char& c : upper) c = char(c - 32);
    EXPECT_EQ(tcKeywordLookup::Lookup(upper.c_str(), -1), keyword) << upper;
  }
  // These are near misses: the empty word, prefixes, extensions and a misspelling must all fail.
  for (const char* word : {"", "i", "iff", "tn", "tntx", "value1", "elsif", "forEachStop1", "ifx"})
    EXPECT_EQ(tcKeywordLookup::Lookup(word, -1), nullptr) << word;
}

}  // namespace
