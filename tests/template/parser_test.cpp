// The template grammar: what becomes a template construct, what stays page
// text, the tree's dump, and the errors with their exact positions.
#include <gtest/gtest.h>

#include <string>

#include "template/Parser.h"
#include "tests/template/TemplateOutput.h"

namespace {

using tmpl::tcParser;

// One parse's result: what Parse returned, what Dump wrote afterwards, and the error text.
struct Parsed {
  bool ok;
  std::string dump;
  std::string error;
};

// Dump runs even when Parse fails, so error cases can check that a failed parse leaves nothing to
// dump.
Parsed parse(const std::string& source) {
  tcParser parser;
  parser.SetSource(source.data(), int32_t(source.size()));
  bool ok = parser.Parse();
  test::StringOutput output;
  parser.Dump(&output);
  return {ok, output.text, parser.Error().CStr()};
}

// This builds the block a run of page text dumps as. Line numbers are right-aligned in four
// columns, so literal(1, "a", 2) gives a "...------    1 -------" header, "a", a newline, and a
// "...    2 -------" footer.
std::string literal(int first, const std::string& text, int last) {
  char head[64], tail[64];
  std::snprintf(head, sizeof head, "--- Starting literal ------ %4d -------\n", first);
  std::snprintf(tail, sizeof tail, "--- Ending literal -------- %4d -------\n", last);
  return head + text + "\n" + tail;
}

TEST(TemplateGrammar, PageTextStaysOneLiteral) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"a < b", literal(1, "a < b", 1)},
      {"<p class='x'>if else</p>\n", literal(1, "<p class='x'>if else</p>", 1)},
      {"x &amp; y", literal(1, "x &amp; y", 1)},
      {"a &tnt: b", literal(1, "a &tnt: b", 1)},
      {"< tnt x> </tnta:y>", literal(1, "< tnt x> </tnta:y>", 1)},
      {"a <\nb<", literal(1, "a <\nb<", 2)},
      {"\\<tnt:if expr='x'>", literal(1, "\\<tnt:if expr='x'>", 1)},
  };
  for (const auto& [source, dump] : cases) {
    Parsed p = parse(source);
    EXPECT_TRUE(p.ok) << source << ": " << p.error;
    EXPECT_EQ(p.dump, dump) << source;
  }
}

TEST(TemplateGrammar, ConstructsAndTheirDump) {
  const std::pair<std::string, std::string> cases[] = {
      {"<TNT:ITEM NAME=\"menu\"/>", "--- Starting item ---------    1 -------\n\tname is menu\n--- Ending item -----------    1 -------\n"},
      {"<tnt:item param='p \"q\"' name = \"n\">\nbody\n</tnt:item>",
       "--- Starting item ---------    1 -------\n\tname is n\n\tparam is p \"q\"\n" + literal(1, "\nbody\n", 2) +
           "--- Ending item -----------    3 -------\n"},
      {"<tnt:if expr=\"a\">1<tnt:elseif expr='b'>2<tnt:else>3</tnt:if>",
       "--- Starting if -----------    1 -------\n\texpr is a\n" + literal(1, "1", 1) +
           "--- Starting elseif -------    1 -------\n\texpr is b\n" + literal(1, "2", 1) +
           "--- Starting else ---------    1 -------\n" + literal(1, "3", 1) + "--- Ending if -------------    1 -------\n"},
      {"<tnt:foreach array=\"global:list\" iterator='i'>\n&tnte:i:name;\n</tnt:foreach>",
       "--- Starting foreach ------    1 -------\n\tIt's global\n\titerator is i\n\tarray is list\n" + literal(1, "\n", 1) +
           "--- Starting entity -------    2 -------\n\tencoding is 'entity'\n\titem is i\n\tname is i:name\n"
           "--- Ending entity ---------    2 -------\n" +
           literal(2, "\n", 2) + "--- Ending foreach --------    3 -------\n"},
      {"<tnt:while expr=\"n lt 3\">x<tnt:whilecontinue/><tnt:whilestop />\n</tnt:while>",
       "--- Starting while --------    1 -------\n\texpr is n lt 3\n" + literal(1, "x", 1) +
           "--- whilecontinue ---------    1 -------\n--- whilestop -------------    1 -------\n" + literal(1, "\n", 1) +
           "--- Ending while ----------    1 -------\n"},  // a while spans its condition and body
      {"<tnt:comment>a </tnt:if> <b></tnt:comment>",
       "--- Starting comment ------    1 -------\n" + literal(1, "a </tnt:if> <b>", 1) +
           "--- Ending comment --------    1 -------\n"},
      {"<tnt:tarn output=\"on\" compresswhitespace='off'/>",
       "--- Whitespace compression disabled ----\n--- Output enabled ---------------------\n"},
      {"<tnt:exit><tnt:exit/><tnt:foreachstop/><tnt:foreachcontinue />",
       "--- Starting exit ---------    1 -------\n--- Ending exit -----------    1 -------\n"
       "--- Starting exit ---------    1 -------\n--- Ending exit -----------    1 -------\n"
       "--- foreachstop -----------    1 -------\n--- foreachcontinue -------    1 -------\n"},
      {"<tnt:assign name=\"a\" value=\"1\"/><tnt:eval expr='a + 1' />", ""},
      {"&tnt:global:a:b; &tnta:x:y z &tnt:q", "--- Starting entity -------    1 -------\n\tIt's global\n\tencoding is 'none'\n"
                                             "\titem is a:b\n\tname is a:b\n--- Ending entity ---------    1 -------\n" +
                                                 literal(1, " ", 1) +
                                                 "--- Starting entity -------    1 -------\n\tencoding is 'attribute'\n"
                                                 "\titem is x\n\tname is x:y\n--- Ending entity ---------    1 -------\n" +
                                                 literal(1, " z ", 1) +
                                                 "--- Starting entity -------    1 -------\n\tencoding is 'none'\n"
                                                 "\titem is q\n\tname is q\n--- Ending entity ---------    1 -------\n"},
  };
  for (const auto& [source, dump] : cases) {
    Parsed p = parse(source);
    EXPECT_TRUE(p.ok) << source << ": " << p.error;
    EXPECT_EQ(p.dump, dump) << source;
  }
}

// Errors read "At firstLine:firstColumn-lastLine:lastColumn - message". In "x &tnt:; y", the ';'
// is byte 8, so the span is 1:8-1:8. An unexpected end of input is reported like the lexer's END:
// the source has 19 bytes, giving 1:20-1:19. A closing tag with nothing open points at its
// keyword, columns 3 to 5.
TEST(TemplateGrammar, ErrorsWithTheirPositions) {
  const std::pair<std::string, std::string> cases[] = {
      {"<tnt:if expr=\"a\">body", "At 1:1-1:8 - TNT:IF with no matching end"},
      {"<tnt:if expr=\"a\">1<tnt:else>2", "At 1:1-1:8 - TNT:IF with no matching end"},
      {"<tnt:while expr='a'>", "At 1:1-1:11 - TNT:WHILE with no matching end"},
      {"<tnt:foreach iterator=\"i\" array=\"a\">x", "At 1:1-1:36 - TNT:FOREACH with no matching end"},
      {"<tnt:item name='a'>x", "At 1:1-1:18 - TNT:ITEM with no matching end"},
      {"<tnt:assign name=\"a\" value=\"b\">", "At 1:1-1:30 - TNT:ASSIGN must be self-closing"},
      {"<tnt:eval expr=\"a\">", "At 1:1-1:18 - TNT:EVAL must be self-closing"},
      {"<tnt:tarn output='on'>", "At 1:1-1:21 - TNT:TARN must be self-closing"},
      {"<tnt:whilestop>", "At 1:1-1:1 - TNT:WHILESTOP must be self-closing"},
      {"<tnt:whilecontinue>", "At 1:1-1:1 - TNT:WHILECONTINUE must be self-closing"},
      {"<tnt:foreachstop>", "At 1:1-1:1 - TNT:FOREACHSTOP must be self-closing"},
      {"<tnt:foreachcontinue >", "At 1:1-1:1 - TNT:FOREACHCONTINUE must be self-closing"},
      {"x &tnt:; y", "At 1:8-1:8 - syntax error, unexpected ';'"},
      {"<tnt x>", "At 1:5-1:5 - syntax error, unexpected WHITESPACE, expecting ':'"},
      {"</tnt:if>", "At 1:3-1:5 - syntax error, unexpected TNT"},
      {"<tnt:assign name=\"a\" value=\"b\">x</tnt:assign>", "At 1:35-1:37 - syntax error, unexpected TNT"},
      {"<tnt:item name=\"a\" param=\"b\" extra=\"c\"/>",
       "At 1:30-1:34 - syntax error, unexpected IDENTIFIER, expecting /> or '>'"},
      {"<tnt:item name=\"a\" bogus=\"c\"/>", "At 1:20-1:24 - syntax error, unexpected IDENTIFIER, expecting /> or '>'"},
      {"<tnt:item name=\"a/>", "At 1:20-1:19 - syntax error, unexpected end of file"},
  };
  for (const auto& [source, error] : cases) {
    Parsed p = parse(source);
    EXPECT_FALSE(p.ok) << source;
    EXPECT_EQ(p.error, error) << source;
    // A failed parse must leave no partial tree behind.
    EXPECT_EQ(p.dump, "") << source;
  }
}

// Where one token of lookahead cannot decide, both readings run until the input does.
TEST(TemplateGrammar, AmbiguousPointsDecidedByLaterInput) {
  // In "<b>" inside an if, the '<' could start a tag or be text until the name after it is read.
  // In "x< </tnt:while>", only the blank after '<' settles it. tarn's attributes may come in
  // either order, and either may be left out.
  const std::pair<std::string, std::string> cases[] = {
      {"<tnt:if expr='a'>x<b>y</b></tnt:if>", "--- Starting if -----------    1 -------\n\texpr is a\n" +
                                                  literal(1, "x<b>y</b>", 1) + "--- Ending if -------------    1 -------\n"},
      {"<tnt:while expr='a'>x< </tnt:while>", "--- Starting while --------    1 -------\n\texpr is a\n" +
                                                  literal(1, "x< ", 1) + "--- Ending while ----------    1 -------\n"},
      {"<tnt:tarn compresswhitespace='on' output='off' />",
       "--- Whitespace compression enabled -----\n--- Output disabled --------------------\n"},
      {"<tnt:tarn compresswhitespace='on' />", "--- Whitespace compression enabled -----\n"},
  };
  for (const auto& [source, dump] : cases) {
    Parsed p = parse(source);
    EXPECT_TRUE(p.ok) << source << ": " << p.error;
    EXPECT_EQ(p.dump, dump) << source;
  }
}

// Parsing the same source twice must replace the first tree rather than add to it, so the dump
// shows one literal and one exit, not two of each.
TEST(TemplateGrammar, ParsingAgainStartsOver) {
  tcParser parser;
  std::string source = "a<tnt:exit/>";
  parser.SetSource(source.data(), int32_t(source.size()));
  ASSERT_TRUE(parser.Parse());
  ASSERT_TRUE(parser.Parse());
  test::StringOutput output;
  parser.Dump(&output);
  EXPECT_EQ(output.text, literal(1, "a", 1) + "--- Starting exit ---------    1 -------\n--- Ending exit -----------    1 -------\n");
}

}  // namespace
