/*
 * Checks the expression parser by the events that RecordingParser writes down, one per line, as it
 * parses. The expression helper puts an expression inside a TnEVAL attribute, parses that tag, and
 * keeps only the events that belong to the expression. Each check then compares that text with the
 * expected events. The tests cover operator events with their precedence, arity and class, then
 * operands, inline calls and error reports. A last test covers unscoped variables under the
 * pedantic warning and error settings of a Win32CompilerApplication.
 */
#include <gtest/gtest.h>

#include <string>

#include "compiler/Tokenizer.h"
#include "compiler/Win32CompilerApplication.h"
#include "framework/Output.h"
#include "tests/compiler/RecordingParser.h"

using namespace compiler;

namespace {

// The events an expression gives inside an attribute value, from the first
// event after the expression begins up to the end of the tag.
std::string expression(const std::string& text, CompilerApplication* application = nullptr) {
  // The expression reaches the parser through the same path as in a page: the closing brace and
  // quote end it, and then the tag ends.
  std::string source = "<TnEVAL EXPR=\"{" + text + "}\">";
  // The application is null by default; PedanticScope passes one so that its pedantic settings
  // change the reports.
  RecordingParser parser(application);
  Tokenizer tokenizer(source.data(), int32_t(source.size()), 0);
  parser.SetTokenizer(&tokenizer);
  parser.Parse();
  std::string events = parser.events;
  // Events before begin-expr, from the tag and its attribute, are dropped; if begin-expr never
  // appears, the whole record is kept, so the mismatch shows it.
  const std::string begin = "begin-expr\n";
  size_t at = events.find(begin);
  events = at == std::string::npos ? events : events.substr(at + begin.size());
  // The tail is cut only where the tag compiled; after an error such as "a = b} x", no "compile 6
  // 0" comes before end-file, so "end-file 1" stays in the result.
  const std::string tail = "compile 6 0\nend-file ";
  at = events.find(tail);
  return at == std::string::npos ? events : events.substr(0, at);
}

struct Case {
  const char* text;
  const char* events;
};

void check(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; c++) EXPECT_EQ(expression(c->text), c->events) << c->text;
}

TEST(ExpressionParser, OperatorClassesAndPrecedence) {
  // Precedence is the p number, and higher binds tighter: "+" is p4 and "*" is p5. Scopes are
  // shown as l 0, g 1, s 2 and unscoped 5. A minus right after an operator joins the number ("x -
  // -1" gives int -1), but "x -1" subtracts int 1.
  const Case cases[] = {
      // Operators go to the compiler with precedence, arity and class.
      {"a AND b or c", "var a scope 5 [a]\nop 19 p2 a2 c3 f0\nvar b scope 5 [b]\nop 17 p2 a2 c3 f0\n"
                       "var c scope 5 [c]\nend-expr\n"},
      {"s.x + g.y * 2", "var x scope 2 [s.x]\nop 5 p4 a2 c1 f0\nvar y scope 1 [g.y]\nop 18 p5 a2 c1 f0\n"
                        "int 2\nend-expr\n"},
      {"l.a $ 'b' eq l.c", "var a scope 0 [l.a]\nop 14 p4 a2 c2 f0\nstring [b]\nop 4 p3 a2 c3 f0\n"
                           "var c scope 0 [l.c]\nend-expr\n"},
      {"not isnull(x)", "op 30 p7 a1 c3 f0\nop 31 p7 a1 c3 f0\n(\nvar x scope 5 [x]\n)\nend-expr\n"},
      {"7 MOD 2 pow 3", "int 7\nop 0 p6 a2 c1 f0\nint 2\nop 15 p6 a2 c1 f0\nint 3\nend-expr\n"},
      {"a bitand b bitor c", "var a scope 5 [a]\nop 33 p4 a2 c1 f0\nvar b scope 5 [b]\nop 36 p4 a2 c1 f0\n"
                             "var c scope 5 [c]\nend-expr\n"},
      {"'x' in l.s", "string [x]\nop 21 p3 a2 c2 f0\nvar s scope 0 [l.s]\nend-expr\n"},
      {"x - -1", "var x scope 5 [x]\nop 6 p4 a2 c1 f0\nint -1\nend-expr\n"},
      {"x -1", "var x scope 5 [x]\nop 6 p4 a2 c1 f0\nint 1\nend-expr\n"},
      {"++l.i", "op 29 p8 a1 c1 f2\nvar i scope 0 [l.i]\nend-expr\n"},
      {"l.i--", "var i scope 0 [l.i]\nop 10 p8 a1 c1 f0\nend-expr\n"},
      {"(1)", "(\nint 1\n)\nend-expr\n"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(ExpressionParser, Operands) {
  // "1.2.3" becomes two floats, 1.2 and 0.3, with no operator between them. A backslash keeps "-"
  // inside the name a-b. LOCAL is read as scope 0, and db.d gives scope 3 with alias db.
  const Case cases[] = {
      {"-5", "int -5\nend-expr\n"},
      {"-.5", "float -0.5\nend-expr\n"},
      {".5", "float 0.5\nend-expr\n"},
      {"1.2.3", "float 1.2\nfloat 0.3\nend-expr\n"},
      {"l.a\\-b", "var a-b scope 0 [l.a-b]\nend-expr\n"},
      {"'it\\'s'", "string [it\\'s]\nend-expr\n"},
      {"''", "string []\nend-expr\n"},
      {"db.d.x", "var x scope 3 alias db [db.d.x]\nend-expr\n"},
      {"LOCAL.x", "var x scope 0 [LOCAL.x]\nend-expr\n"},
      {"g.x:name[3]", "var x scope 1 [g.x]\nop 37 p8 a1 c0 f0\nconst name\nop 22 p8 a1 c0 f0\nint 3\n"
                      "op 3 p2 a1 c0 f0\nend-expr\n"},
      {"f(1, l.x)", "call [f]\nint 1\nop 9 p1 a0 c0 f0\nvar x scope 0 [l.x]\n)\nend-expr\n"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(ExpressionParser, InlineCalls) {
  // The call text is the raw source up to the matching parenthesis, and a ")" inside quotes does
  // not end it. The inner call's result is stored in g.tarn_internal_0, and that name replaces the
  // inner call in the outer text.
  EXPECT_EQ(expression("[l.f].run('a)', 2)"),
            "op 22 p8 a1 c0 f2\nvar f scope 0 [l.f]\nop 3 p2 a1 c0 f1\nraw 1\nraw 0\n"
            "inline-call [run('a)', 2)]\nend-expr\n");
  // A nested call runs first; the outer call text names its result.
  EXPECT_EQ(expression("[l.f].run('x', [g.h].go(1))"),
            "op 22 p8 a1 c0 f2\nvar f scope 0 [l.f]\nop 3 p2 a1 c0 f1\nraw 1\n"
            "var h scope 1 [g.h]\ndrop\nraw 1\nraw 0\ninline-call [go(1)]\n"
            "index tarn_internal_0 scope 1\naccess pop1 7 scope 1\ndrop\nraw 1\nraw 0\n"
            "inline-call [run('x',  g.tarn_internal_0 )]\nend-expr\n");
}

TEST(ExpressionParser, Errors) {
  // Obsolete operators report 177 and parsing goes on to end-expr, while "=" and "<" reset the
  // expression, with no end-expr.
  const Case cases[] = {
      {"x fmt 2", "var x scope 5 [x]\nreport 177 Operator \"fmt\" is obsolete\nint 2\nend-expr\n"},
      {"x SUBSTR 2", "var x scope 5 [x]\nreport 177 Operator \"substr\" is obsolete\nint 2\nend-expr\n"},
      {"a = b", "var a scope 5 [a]\nreset\nreport 175 Found unexpected \"=\" in expression\nraw 0\n"},
      {"a < b", "var a scope 5 [a]\nreset\nreport 175 Found unexpected \"<\" in expression\nraw 0\n"},
      // A sign directly before a name or call, and an operand directly
      // before a parenthesis, are not silently taken apart.
      {"-l.x", "reset\nreport 175 Found unexpected \"l\" in expression\nraw 0\n"},
      {"-f(1)", "reset\nreport 175 Found unexpected \"f\" in expression\nraw 0\n"},
      {"2(3)", "reset\nreport 175 Found unexpected \"(\" in expression\nraw 0\n"},
      {"a :(", "var a scope 5 [a]\nop 37 p8 a1 c0 f0\nreport 172 Expected member name, found '('\nend-expr\n"},
      // The closing brace ends an unfinished inline call; the rest of the
      // tag then fails as well.
      {"[l.f].run(1", "op 22 p8 a1 c0 f2\nvar f scope 0 [l.f]\nop 3 p2 a1 c0 f1\nraw 1\nraw 0\n"
                      "report 112 Missing close parenthesis in inline TnDO expression.\nreset\n"
                      "report 175 Found unexpected \"\"\" in expression\nraw 0\n"
                      "report 175 Found unexpected \"\" in expression on scan for end of expression.\n"
                      "report 111 Found end of file while looking for >\n"},
      {"[l.f].run", "op 22 p8 a1 c0 f2\nvar f scope 0 [l.f]\nop 3 p2 a1 c0 f1\nraw 1\nraw 0\n"
                    "report 175 Found unexpected \"}\" in inline TnDO expression.\nreset\n"
                    "report 175 Found unexpected \"\"\" in expression\nraw 0\n"
                    "report 175 Found unexpected \"\" in expression on scan for end of expression.\n"
                    "report 111 Found end of file while looking for >\n"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(ExpressionParser, InlineCallWithoutNameOrArguments) {
  // A text tokenizer in brace mode ends the expression without a brace.
  RecordingParser parser(nullptr, 1);
  Tokenizer tokenizer("[l.f].run", 9, 1);
  parser.SetTokenizer(&tokenizer);
  EXPECT_EQ(parser.Parse(), 1);
  EXPECT_NE(parser.events.find("report 175 Found unexpected end of file in inline TnDO expression.\n"),
            std::string::npos);
}

TEST(ExpressionParser, UnexpectedTokenWithoutClosingQuote) {
  // Once "=" fails, the scan for the end stops at "}". The " x" after it is read as an attribute
  // without an equal sign (report 104), and the rest becomes text.
  EXPECT_EQ(expression("a = b} x"),
            "var a scope 5 [a]\nreset\nreport 175 Found unexpected \"=\" in expression\nraw 0\n"
            "report 175 Found unexpected \" \" in expression on scan for end of expression.\n"
            "attr x\nreport 104 Found '}' when looking for equal sign\ntext [\">]\nend-file 1\n");
}

TEST(ExpressionParser, UnterminatedStringStopsTheFile) {
  RecordingParser parser;
  // The source ends inside the string literal, so Parse returns 1 with report 107.
  std::string source = "<TnEVAL EXPR=\"{'abc";
  Tokenizer tokenizer(source.data(), int32_t(source.size()), 0);
  parser.SetTokenizer(&tokenizer);
  EXPECT_EQ(parser.Parse(), 1);
  EXPECT_NE(parser.events.find("report 107 Found end of file when looking for end of expression"),
            std::string::npos);
}

TEST(ExpressionParser, PedanticScope) {
  // argv needs writable char pointers, so the program name is copied into an array.
  char program[] = "tnc1";
  char* argv[] = {program, nullptr};
  struct Case {
    const char* warn;
    const char* error;
    const char* report;
  } cases[] = {
      {"scope", nullptr, "report 10 Unscoped variable \"x\"\nend-expr\n"},
      {nullptr, "scope", "report 189 Unscoped variable \"x\"\n"},
      {"scope", "scope", "report 10 Unscoped variable \"x\"\nend-expr\n"},
      {nullptr, nullptr, "end-expr\n"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh application, so no pedantic setting carries over between cases.
    Win32CompilerApplication application(1, argv);
    // The pointer SetOutput returns is deleted, and the application then writes to a NullOutput.
    delete application.SetOutput(new NullOutput(nullptr));
    // A second argument of 0 gives warning 10 and the expression still ends; 1 gives error 189 and
    // no end-expr. When both are set, warning 10 appears, as in the third case.
    if (c.warn) application.SetPedantic(c.warn, 0);
    if (c.error) application.SetPedantic(c.error, 1);
    std::string events = expression("s.y + x", &application);
    // Only x, which is unscoped and shown as scope 5, draws a report; s.y does not.
    EXPECT_EQ(events, std::string("var y scope 2 [s.y]\nop 5 p4 a2 c1 f0\nvar x scope 5 [x]\n") + c.report);
  }
}

}  // namespace
