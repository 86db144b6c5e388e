/*
 * Drives the parser over short pages and checks the exact record a RecordingParser writes, one
 * line per event: text and markup runs, tags with their attributes and values, expression pieces,
 * reports with their codes, and the end of each file. Most tests go through parse(), which builds
 * a Tokenizer over an in-memory string, runs Parse once and cuts off the first record line. The
 * ParserFiles fixture instead writes real files into a scratch directory and routes the
 * application's printed diagnostics into a string, so include chains and line numbers can be
 * checked. The id after "tag" is the TagLookup id checked in tables_test.cpp (0 for tnif, 71 for
 * tnfor), and the pair after it matches that row's two counts, as TnCALL's 2,8 shows.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "compiler/Tokenizer.h"
#include "compiler/Win32CompilerApplication.h"
#include "framework/Output.h"
#include "tests/compiler/RecordingParser.h"
#include "tests/support/ScratchDir.h"

using namespace compiler;

namespace {

// The events of one parse, without the "begin-file" line every parse has.
std::string parse(const std::string& source, int32_t outputLevel = 3, int32_t* result = nullptr) {
  RecordingParser parser;
  parser.SetOutputLevel(outputLevel);
  // The third argument is 0 here; the filter-mode test passes 1, together with a parser built for
  // filter mode.
  Tokenizer tokenizer(source.data(), int32_t(source.size()), 0);
  parser.SetTokenizer(&tokenizer);
  // In the file tests Parse gives 1 after an error and 0 when only warnings were reported. It is
  // handed back through result only when a pointer is given, since most callers compare events
  // alone.
  int32_t failed = parser.Parse();
  if (result) *result = failed;
  std::string events = parser.events;
  // find returns npos when the record has no newline, and npos + 1 wraps to 0, so nothing is
  // erased and nothing throws. With "begin-file \nx" the erase removes 12 characters and leaves
  // "x".
  events.erase(0, events.find('\n') + 1);
  return events;
}

// One source and the record it must give, without the begin-file line.
struct Case {
  const char* source;
  const char* events;
};

void check(const Case* begin, const Case* end) {
  // Each mismatch prints its source, and EXPECT_EQ keeps going after a failure, so one table holds
  // many cases and still names every one that broke.
  for (const Case* c = begin; c != end; c++) EXPECT_EQ(parse(c->source), c->events) << c->source;
}

TEST(Parser, PageMixingMarkupTagsValuesAndExpressions) {
  // An ordinary HTML tag becomes one markup event, runs between tags are text, a braced value is
  // parsed between begin-expr and end-expr, and an unbraced or plain quoted value stays a value.
  // In an ordinary tag only the braced value is cut out, which splits its markup into two events
  // around it. "op 4 p3 a2 c3" matches the EQ row in tables_test.cpp (id 4, precedence 3, arity 2,
  // class 3), and "compile 71 1" marks the self-closed TnFOR.
  EXPECT_EQ(parse("<p class=\"x\">Hi <TnIF EXPR=\"{l.a eq 1}\">yes</TnIF> "
                  "<td width=5 align='left'><TnFOR COUNT=-1.5 INDEX='l.i'/>\n"
                  "<a href=\"{l.u}\" id=3>&amp;</a>"),
            "markup [<p class=\"x\">]\n"
            "text [Hi ]\n"
            "tag 0 1,0 tnif\n"
            "attr EXPR\n"
            "begin-expr\n"
            "var a scope 0 [l.a]\n"
            "op 4 p3 a2 c3 f0\n"
            "int 1\n"
            "end-expr\n"
            "compile 0 0\n"
            "text [yes]\n"
            "tag 0 end 1,0\n"
            "text [ ]\n"
            "markup [<td width=5 align='left'>]\n"
            "tag 71 3,3 tnfor\n"
            "attr COUNT\n"
            "value [-1.5]\n"
            "attr INDEX\n"
            "value [l.i]\n"
            "compile 71 1\n"
            "text [\n]\n"
            "markup [<a href=\"]\n"
            "begin-expr\n"
            "var u scope 0 [l.u]\n"
            "end-expr\n"
            "markup [\" id=3>]\n"
            "text [&amp;]\n"
            "markup [</a>]\n"
            "end-file 0\n");
}

TEST(Parser, TagForms) {
  // The last number of compile is 1 when the tag ends with "/>" and 0 otherwise, and an end tag
  // gives "tag id end" with no compile event. Tag names match in any case, an attribute with no
  // value (A in TnCALL) gives only an attr event, and escaped quotes stay in the value with their
  // backslashes. A name with a colon, or one not in the tag table, stays markup, and a '<' not
  // followed by a name becomes text that begins at it.
  const Case cases[] = {
      {"<tnif expr=\"x\">", "tag 0 1,0 tnif\nattr expr\nvalue [x]\ncompile 0 0\nend-file 0\n"},
      {"<TNIF EXPR=\"x\"/>", "tag 0 1,0 tnif\nattr EXPR\nvalue [x]\ncompile 0 1\nend-file 0\n"},
      {"</TnWHILE>", "tag 12 end 1,0\nend-file 0\n"},
      {"<TnELSE/>", "tag 1 0,0 tnelse\ncompile 1 1\nend-file 0\n"},
      {"<TnIF EXPR=\"\">", "tag 0 1,0 tnif\nattr EXPR\nvalue []\ncompile 0 0\nend-file 0\n"},
      {"<TnCALL A B=1>", "tag 14 2,8 tncall\nattr A\nattr B\nvalue [1]\ncompile 14 0\nend-file 0\n"},
      {"<br/>", "markup [<br/>]\nend-file 0\n"},
      {"<tnt:x a=1>", "markup [<tnt:x a=1>]\nend-file 0\n"},
      {"a < b", "text [a ]\ntext [< b]\nend-file 0\n"},
      {"<TnEVAL EXPR=\"\\\"x\\\"\">", "tag 6 1,0 tneval\nattr EXPR\nvalue [\\\"x\\\"]\ncompile 6 0\nend-file 0\n"},
      {"<TnEVAL EXPR='a\\'b'>", "tag 6 1,0 tneval\nattr EXPR\nvalue [a\\'b]\ncompile 6 0\nend-file 0\n"},
      // A Tarn Script tag inside an HTML comment or declaration is markup.
      {"<!-- <TnIF EXPR=\"{x}\"> -->z", "markup [<!--]\nmarkup [ <TnIF EXPR=\"{x}\"> -->]\ntext [z]\nend-file 0\n"},
      {"<!DOCTYPE html>", "markup [<!DOCTYPE]\nmarkup [ html>]\nend-file 0\n"},
      {"<TnCOMMENT> hidden <TnIF> </tncomment>after", "comment [ hidden <TnIF> ]\ntext [after]\nend-file 0\n"},
      {"<TnASSEMBLY>\n\tpushi\t1\n</TnASSEMBLY>", "assembly [\n\tpushi\t1\n]\nend-file 0\n"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(Parser, Diagnostics) {
  // Each report line holds the number later printed as CE_ or CW_ and its message. After most
  // reports the parser resumes and emits what is left as text, and in this table end-file then
  // carries 1. Cases with no end-file stopped at end of text inside a tag, quote or block, so
  // nothing after the report is recorded; the "=*" case shows one bad value giving three reports.
  const Case cases[] = {
      {"a<b)", "text [a]\nreport 102 Found ')' when looking for attribute name\nmarkup [<b]\nend-file 1\n"},
      {"<TnIF EXPR +>", "tag 0 1,0 tnif\nattr EXPR\nreport 104 Found '+' when looking for equal sign\n"
                        "text [>]\nend-file 1\n"},
      {"<TnIF EXPR=*>", "tag 0 1,0 tnif\nattr EXPR\nreport 103 Found operator * when looking for attribute value\n"
                        "report 105 Found '>' when looking for value\n"
                        "report 111 Found end of file while looking for >\n"},
      {"<TnFOR LAST=12abc>", "tag 71 3,3 tnfor\nattr LAST\n"
                             "report 182 \"12abc\" is not a valid unquoted numeric constant\ncompile 71 0\nend-file 1\n"},
      {"</ 5>", "report 109 Found ' ' when looking for close tag identifier\ntext [</ 5]\nend-file 1\n"},
      {"</TnIF x>", "tag 0 end 1,0\nreport 110 Found ' ' when looking for close tag '>' symbol\ntext [x>]\nend-file 1\n"},
      {"<TnIF EXPR=\"{a} x\">", "tag 0 1,0 tnif\nattr EXPR\nbegin-expr\n"
                                "report 108 Found ' ' when looking for double quote at end of expression\n"
                                "text [x\">]\nend-file 1\n"},
      {"<TnFOO>", "report 8 Tag name 'TnFOO' may be a misspelled or obsolete Tarn Script tag\n"
                  "markup [<TnFOO>]\nend-file 1\n"},
      {"<TnCOMMENT>open", "report 101 Found end of file when looking for </TnCOMMENT>\n"},
      {"<TnASSEMBLY>open", "report 101 Found end of file when looking for </TnASSEMBLY>\n"},
      {"<!", "markup [<!]\nreport 111 Found end of file while looking for >\n"},
      {"<TnIF EXPR=\"", "tag 0 1,0 tnif\nattr EXPR\nreport 106 Found end of file when looking for close quote\n"},
      {"<TnIF EXPR=\"{a}", "tag 0 1,0 tnif\nattr EXPR\nbegin-expr\n"
                           "report 106 Found end of file while looking for close quote\n"},
      {"<TnIF EXPR=\"{a", "tag 0 1,0 tnif\nattr EXPR\nbegin-expr\n"
                         "report 107 Found end of file when looking for end of expression\n"},
      // A missing closing quote takes the rest of the text, less its last byte.
      {"<TnIF EXPR=\"abc\ndef", "tag 0 1,0 tnif\nattr EXPR\nvalue [abc\nde]\n"
                          "report 111 Found end of file while looking for >\n"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(Parser, EndOfTextInsideATagStopsTheFile) {
  // What was read before the end of text is still recorded as tag and attr events, but no compile
  // event and no end-file follow, so a tag cut off at end of text is never handed on.
  const Case cases[] = {
      {"<TnIF EXPR=", "tag 0 1,0 tnif\nattr EXPR\nreport 111 Found end of file while looking for >\n"},
      {"<td width=5", "report 111 Found end of file while looking for >\n"},
      {"<TnIF", "tag 0 1,0 tnif\nreport 111 Found end of file while looking for >\n"},
      {"<TnIF EXPR", "tag 0 1,0 tnif\nattr EXPR\nreport 111 Found end of file while looking for >\n"},
      {"<TnIF EXPR=1", "tag 0 1,0 tnif\nattr EXPR\nreport 111 Found end of file while looking for >\n"},
      {"</TnIF", "tag 0 end 1,0\nreport 111 Found end of file while looking for >\n"},
      {"</", "report 111 Found end of file while looking for >\n"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(Parser, RawBlockRunningIntoItsEndTagIsEmpty) {
  // No report comes for the missing '>' on the open tag: the block's content starts right after
  // the tag name, so meeting the end tag at once gives an empty block, and the text after it is
  // parsed as usual.
  EXPECT_EQ(parse("<TnASSEMBLY</TnASSEMBLY>x"), "assembly []\ntext [x]\nend-file 0\n");
  EXPECT_EQ(parse("<TnCOMMENT></TnCOMMENT>"), "comment []\nend-file 0\n");
}

TEST(Parser, EscapeAtTheStartOfAQuotedValue) {
  // A backslash as the first character of a quoted value still escapes the next one: the escaped
  // quote does not end the value, and a doubled backslash is kept as both characters.
  EXPECT_EQ(parse("<TnEVAL EXPR=\"\\\"\">"), "tag 6 1,0 tneval\nattr EXPR\nvalue [\\\"]\ncompile 6 0\nend-file 0\n");
  EXPECT_EQ(parse("<TnEVAL EXPR=\"\\\\\">"), "tag 6 1,0 tneval\nattr EXPR\nvalue [\\\\]\ncompile 6 0\nend-file 0\n");
}

// A brace value that is not compiled is a plain value of a table tag, and
// stays markup, quotes and all, in any other tag.
TEST(Parser, UncompiledBraceValues) {
  // With rawBraces set, each brace value gives begin-expr then raw 1 and never end-expr; in an
  // ordinary tag the braced text and its closing quote go back out in the next markup event, while
  // in TnEVAL they become the plain value. At end of text, a lone "{" is reported as a missing
  // close quote, but "{l.u" as a missing '>'.
  const Case cases[] = {
      {"<a href=\"{l.u}\" id=3>x", "markup [<a href=\"]\nbegin-expr\nraw 1\nmarkup [{l.u}\" id=3>]\ntext [x]\nend-file 0\n"},
      {"<a b=\"{}\" c=\"{\\\"}\"/>",
       "markup [<a b=\"]\nbegin-expr\nraw 1\nmarkup [{}\" c=\"]\nbegin-expr\nraw 1\nmarkup [{\\\"}\"/>]\nend-file 0\n"},
      {"<TnEVAL EXPR=\"{l.u}\">", "tag 6 1,0 tneval\nattr EXPR\nbegin-expr\nraw 1\nvalue [{l.u}]\ncompile 6 0\nend-file 0\n"},
      {"<a href=\"{", "markup [<a href=\"]\nbegin-expr\nraw 1\nreport 106 Found end of file when looking for close quote\n"},
      {"<a href=\"{l.u", "markup [<a href=\"]\nbegin-expr\nraw 1\nreport 111 Found end of file while looking for >\n"},
  };
  for (const Case& c : cases) {
    // A fresh parser per case, because rawBraces has to be set before Parse and parse() cannot set
    // it; unlike parse(), no output level is set here.
    RecordingParser parser;
    parser.rawBraces = 1;
    std::string source = c.source;
    Tokenizer tokenizer(source.data(), int32_t(source.size()), 0);
    parser.SetTokenizer(&tokenizer);
    parser.Parse();
    // substr keeps everything after the first newline, the same cut parse() makes with erase.
    EXPECT_EQ(parser.events.substr(parser.events.find('\n') + 1), c.events) << c.source;
  }
}

TEST(Parser, SecondLessThanDoesNotHideATag) {
  // A '<' followed at once by another '<' is emitted as a one-character text event and scanning
  // restarts at the second '<', so the tag after it is still found; three in a row give two such
  // events.
  EXPECT_EQ(parse("x <<TnEVAL EXPR=\"{l.a}\">"),
            "text [x ]\ntext [<]\ntag 6 1,0 tneval\nattr EXPR\nbegin-expr\nvar a scope 0 [l.a]\n"
            "end-expr\ncompile 6 0\nend-file 0\n");
  EXPECT_EQ(parse("<<<br>"), "text [<]\ntext [<]\nmarkup [<br>]\nend-file 0\n");
}

// Going by these results the level is a set of bits: 1 keeps markup, 2 keeps text, and 4 collapses
// each whitespace run in text to one space. So 7 turns "a  \n\t b" into "a b", 6 on " \n " leaves
// a single space, and 0 leaves only end-file.
TEST(Parser, OutputLevels) {
  const char* page = "<b>a  \n\t b</b>";
  EXPECT_EQ(parse(page, 1), "markup [<b>]\nmarkup [</b>]\nend-file 0\n");
  EXPECT_EQ(parse(page, 2), "text [a  \n\t b]\nend-file 0\n");
  EXPECT_EQ(parse(page, 7), "markup [<b>]\ntext [a b]\nmarkup [</b>]\nend-file 0\n");
  EXPECT_EQ(parse("<b> \n </b>", 6), "text [ ]\nend-file 0\n");
  EXPECT_EQ(parse(page, 0), "end-file 0\n");
}

TEST(Parser, FilterModeParsesOneExpression) {
  // A parser given 1 as its second argument, with a tokenizer given 1 as its third, reads the
  // whole text as one expression with no braces; 10 is the length of the text. The record then
  // keeps its begin-file line, with no name after it, and has no end-file line.
  RecordingParser parser(nullptr, 1);
  Tokenizer tokenizer("l.a eq 'x'", 10, 1);
  parser.SetTokenizer(&tokenizer);
  EXPECT_EQ(parser.Parse(), 0);
  EXPECT_EQ(parser.events,
            "begin-file \nbegin-expr\nvar a scope 0 [l.a]\nop 4 p3 a2 c3 f0\nstring [x]\nend-expr\n");
}

// Tests that need real files and the application's printed messages. Members are built in
// declaration order, so program exists before argv points at it, and argv before application reads
// it; they are destroyed in reverse, so printed outlives application and the capture writing into
// it.
class ParserFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // SetOutput returns the output it replaces, which is deleted here; from then on everything the
    // application prints lands in printed.
    auto* capture = new CaptureOutput(&printed);
    delete application.SetOutput(capture);
  }
  std::string Write(const std::string& name, const std::string& content) {
    std::string path = scratch.prefix() + name;
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // the path reaches any tokenizer; binary mode writes each "\n" as one byte, so line numbers in
    // messages follow the text.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  test::ScratchDir scratch{"parser"};

  struct CaptureOutput : BufferedOutput {
    explicit CaptureOutput(std::string* sink) : BufferedOutput(64), sink(sink) {}
    // Returns the full length, so every byte counts as written.
    int32_t RawWrite(const char* text, int32_t length) override {
      sink->append(text, size_t(length));
      return length;
    }
    std::string* sink;
  };

  std::string printed;
  // Five chars hold "tnc1" and its NUL, and the array stays writable because argv holds char*.
  char program[5] = "tnc1";
  // One argument and a null end, matching the count of 1 passed to the application.
  char* argv[2] = {program, nullptr};
  Win32CompilerApplication application{1, argv};
};

TEST_F(ParserFiles, DiagnosticsInIncludedFilesNameTheIncludeChain) {
  std::string inner = Write("parser_inner.src", "ok\n<TnFOO>\n");
  std::string middle = Write("parser_middle.src", "\n\n\n\n<TnINCLUDE FILE=\"" + inner + "\">after\n");
  std::string outer = Write("parser_outer.src", "\n<TnINCLUDE FILE=\"" + middle + "\">\n<TnBAR>");
  RecordingParser parser(&application);
  parser.includeManager = application.GetFileManager();
  // Made with new and deleted only after the checks, so it is still alive when CurrentTokenizer is
  // compared with it after Parse.
  auto* tokenizer = new Tokenizer(application.GetFileManager());
  ASSERT_TRUE(tokenizer->Open(outer.c_str()));
  parser.SetTokenizer(tokenizer);
  EXPECT_EQ(parser.Parse(), 0);  // warnings only
  EXPECT_EQ(printed,
            "In file included from " + middle + " at line 5\n"
            "In file included from " + outer + " at line 2\n" +
            inner + ":2: CW_8: Tag name 'TnFOO' may be a misspelled or obsolete Tarn Script tag\n" +
            outer + ":3: CW_8: Tag name 'TnBAR' may be a misspelled or obsolete Tarn Script tag\n");
  // Each file is announced when it begins and again when its includer resumes.
  EXPECT_NE(parser.events.find("text [after\n]\nend-file 0\nbegin-file " + outer), std::string::npos);
  // Once the includes end, the parser is back on the tokenizer it was given, not one made for an
  // included file.
  EXPECT_EQ(parser.CurrentTokenizer(), tokenizer);
  delete tokenizer;
}

TEST_F(ParserFiles, SuppressedWarningsPrintNoChain) {
  std::string inner = Write("parser_quiet_inner.src", "<TnFOO>");
  std::string outer = Write("parser_quiet_outer.src", "<TnINCLUDE FILE=\"" + inner + "\">");
  // SetWarnings gives 1 here; after it, warning 8 prints nothing, and no include lines are printed
  // for it either, so printed stays empty.
  ASSERT_EQ(application.SetWarnings("8", 1, 1), 1);
  RecordingParser parser(&application);
  parser.includeManager = application.GetFileManager();
  Tokenizer tokenizer(application.GetFileManager());
  ASSERT_TRUE(tokenizer.Open(outer.c_str()));
  parser.SetTokenizer(&tokenizer);
  EXPECT_EQ(parser.Parse(), 0);
  EXPECT_EQ(printed, "");
}

TEST_F(ParserFiles, UnclosedTagIsReportedAtTheLineOfTheTag) {
  std::string path = Write("parser_unclosed.src", "x\n<TnIF EXPR=\n\n");
  RecordingParser parser(&application);
  Tokenizer tokenizer(application.GetFileManager());
  ASSERT_TRUE(tokenizer.Open(path.c_str()));
  parser.SetTokenizer(&tokenizer);
  EXPECT_EQ(parser.Parse(), 1);
  EXPECT_EQ(printed, path + ":2: CE_111: Found end of file while looking for >\n");
}

TEST_F(ParserFiles, AnErrorInsideAnIncludedFileUnwindsToTheInput) {
  // The open expression in inner stops the parse inside the include: Parse gives 1, the current
  // tokenizer is the outer one again, and the report follows the include line from outer.
  std::string inner = Write("parser_stop_inner.src", "<TnIF EXPR=\"{a");
  std::string outer = Write("parser_stop_outer.src", "<TnINCLUDE FILE=\"" + inner + "\">tail");
  RecordingParser parser(&application);
  parser.includeManager = application.GetFileManager();
  Tokenizer tokenizer(application.GetFileManager());
  ASSERT_TRUE(tokenizer.Open(outer.c_str()));
  parser.SetTokenizer(&tokenizer);
  EXPECT_EQ(parser.Parse(), 1);
  EXPECT_EQ(parser.CurrentTokenizer(), &tokenizer);
  EXPECT_EQ(printed, "In file included from " + outer + " at line 1\n" + inner +
                         ":1: CE_107: Found end of file when looking for end of expression\n");
}

}  // namespace
