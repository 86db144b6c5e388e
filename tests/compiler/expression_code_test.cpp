#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/compiler/AssemblyListing.h"

using namespace compiler;

namespace {

// Whether every diagnostic is about a function defined nowhere: the calls
// in these tests need no function behind them.
bool only_undefined_functions(const std::string& printed) {
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);)
    if (line.find(": CE_167: ") == std::string::npos) return false;
  return true;
}

// The code of one expression written in the attribute of an HTML tag, whose
// value goes to the page; or the diagnostics when it fails. The code is
// what differs from the same page with a stand-in expression.
std::string code(const std::string& expression, const std::vector<std::string>& options = {}) {
  auto page = [&](const std::string& value) { return test::compile("<i x=\"{" + value + "}\">", options); };
  test::Compiled compiled = page(expression);
  if (compiled.failed && !only_undefined_functions(compiled.printed)) return "failed: " + compiled.printed;
  // What the end of the compile adds (declarations of called functions, the
  // closing comment) is not part of the expression.
  auto body = [](const std::string& text) {
    std::vector<std::string> lines = test::listing(text);
    size_t end = 0;
    while (end < lines.size() && lines[end].rfind(".function ", 0) != 0 && lines[end][0] != ';') end++;
    lines.resize(end);
    return lines;
  };
  std::vector<std::string> lines = body(compiled.text);
  std::vector<std::string> other = body(page("g.standin").text);
  size_t front = 0, back = 0;
  while (front < lines.size() && front < other.size() && lines[front] == other[front]) front++;
  while (back < lines.size() - front && back < other.size() - front &&
         lines[lines.size() - 1 - back] == other[other.size() - 1 - back])
    back++;
  return test::joined(lines, front, lines.size() - back);
}

struct Case {
  std::string expression;
  std::string code;
};

void check(const std::vector<Case>& cases, const std::vector<std::string>& options = {}) {
  for (const Case& c : cases) EXPECT_EQ(code(c.expression, options), c.code) << c.expression;
}

TEST(ExpressionCode, Precedence) {
  check({
      {"g.a + g.b * g.c", "pushg a; pushg b; pushg c; mul; add"},
      {"(g.a + g.b) * g.c", "pushg a; pushg b; add; pushg c; mul"},
      {"g.a - g.b - g.c", "pushg a; pushg b; sub; pushg c; sub"},
      {"g.a / (g.b - 1) mod 3", "pushg a; pushg b; pushi 1; sub; pushi 3; mod; div"},
      {"2 pow 3 * 4", "pushi 2; pushi 3; pow; pushi 4; mul"},
      {"1.5 + 2", "pushf 1.5; pushi 2; add"},
      {"g.a bitand 6 bitor 1", "pushg a; pushi 6; bitand; pushi 1; bitor"},
      {"((g.a))", "pushg a"},
  });
}

TEST(ExpressionCode, ConcatenationComparisonAndLogic) {
  check({
      {"'a' $ g.b $ 'c'", "pushc \"a\"; pushg b; cat; pushc \"c\"; cat"},
      {"g.a lt 3 or g.b ge 4", "pushg a; pushi 3; lt; pushg b; pushi 4; ge; or"},
      {"g.a + 1 eq 3 and not g.x", "pushg a; pushi 1; add; pushi 3; eq; pushg x; not; and"},
      {"not (g.a ne g.b)", "pushg a; pushg b; ne; not"},
      {"isnull g.a or g.b le 2", "pushg a; isnull; pushg b; pushi 2; le; or"},
      {"'b' in g.s", "pushc \"b\"; pushg s; in"},
  });
}

TEST(ExpressionCode, Scopes) {
  check({
      {"l.a + s.b", "pushl a; pushs b; add"},
      {"x", "pushnc \"x\""},
      {"people.d.name", "pushdc \"people\", \"name\""},
      {"d.name", "pushnc \"d.name\""},
  });
}

TEST(ExpressionCode, CallsAndArguments) {
  check({
      {"f(1, g.x + 2)", "pushi 1; pushg x; pushi 2; add; call f"},
      {"F()", "call f"},
      {"f(g(1), 2) * 3", "pushi 1; call g; pushi 2; call f; pushi 3; mul"},
      {"1 + f(2)", "pushi 1; pushi 2; call f; add"},
  });
}

TEST(ExpressionCode, CallsNameTheirSourceAndLine) {
  test::Compiled compiled = test::compile("\n\n<i x=\"{f(1, 2)}\">");
  ASSERT_EQ(compiled.failed, 1);  // f is defined nowhere
  EXPECT_NE(compiled.text.find("\n\tpushi\t2\n\tcall\tf\n\tsourcefile\ts_0\n\tlineno\t3\n\tout"),
            std::string::npos)
      << compiled.text;
}

TEST(ExpressionCode, ArrayAndMemberPaths) {
  check({
      {"g.a[1]", "pushg a; pushi 1; elem_ro; .version 1.3"},
      {"g.a[g.i + 1]", "pushg a; pushg i; pushi 1; add; elem_ro; .version 1.3"},
      {"g.a:name", "pushg a; pushc \"name\"; memb_ro; .version 1.3"},
      {"g.a[2]:b + 1", "pushg a; pushi 2; elem_ro; .version 1.3; pushc \"b\"; memb_ro; .version 1.3; pushi 1; add"},
      {"f(g.a[1])", "pushg a; pushi 1; elem; call f"},
      {"g.a[1]-1", "pushg a; pushi 1; elem_ro; .version 1.3; pushi 1; sub"},
      {"g.a[1] -1", "pushg a; pushi 1; elem_ro; .version 1.3; pushi 1; sub"},
      {"g.a[1]*-1", "pushg a; pushi 1; elem_ro; .version 1.3; pushi -1; mul"},
  });
  // Engines up to 4.06 read through the writable forms.
  check({{"g.a[1]:b", "pushg a; pushi 1; elem; pushc \"b\"; memb"}}, {"-C", "4.06"});
}

TEST(ExpressionCode, IncrementAndDecrement) {
  check({
      {"g.i++", "pushg i; .version 1.9; dup; pushi 0; add; swap; dup; pushi 1; add; swap; store"},
      {"++g.i", "pushg i; .version 1.9; dup; pushi 1; add; dup; swapn 0, 2; store"},
      {"g.i--", "pushg i; .version 1.9; dup; pushi 0; add; swap; dup; pushi 1; sub; swap; store"},
  });
  // Older engines keep the value in a scratch local.
  std::string scratch = "__scratch:incdec_0:d41d8cd98f00b204e9800998ecf8427e";
  check({{"g.i++", "pushg i; dup; pushl " + scratch + "; refer; pushi 0; add; dup; pushi 1; add; popl " + scratch},
         {"--g.i", "pushg i; dup; pushl " + scratch + "; refer; pushi 1; sub; dup; popl " + scratch}},
        {"-C", "5.00"});
}

TEST(ExpressionCode, SplitStringsKeepTheirValue) {
  check({{"'abcde'", "pushc \"ab\"; pushc \"cd\"; cat; pushc \"e\"; cat"},
         {"'a\\\\b'", "pushc \"a\\5c\"; pushc \"b\"; cat"},
         {"''", "pushc \"\""}},
        {"-O", "2"});
  // The escape is read before the split: the pieces join to a\b.
  check({{"'a\\\\b'", "pushc \"a\"; pushc \"\\5c\"; cat; pushc \"b\"; cat"}}, {"-O", "1"});
  for (const char* none : {"0", "-3"}) check({{"'abcde'", "pushc \"abcde\""}}, {"-O", none});
}

TEST(ExpressionCode, Diagnostics) {
  check({
      {"1 2", "failed: :1: CE_178: Expression has too few operators\n"},
      {"(1", "failed: :1: CE_112: Too many open parentheses\n"},
      {"g.x[1", "failed: :1: CE_112: Too many open square brackets\n"},
      {"1]", "failed: :1: CE_168: Found \"]\" with no matching \"[\" \n"},
      {"g.a[1)", "failed: :1: CE_179: Found \")\" when expecting \"]\"\n"
                 ":1: CE_112: Too many open square brackets\n"},
      {"", "failed: :1: CE_183: Expression is empty\n:1: CE_178: Expression has too many operators\n"},
  });
}

TEST(ExpressionCode, MixedOperandsWarn) {
  test::Compiled compiled = test::compile("<i x=\"{'a' + 1}\">");
  EXPECT_EQ(compiled.failed, 0);
  EXPECT_EQ(compiled.printed,
            ":1: CW_3: Operator type does not match constant type; inefficiency or unexpected rounding may occur\n");
}

TEST(ExpressionCode, CallsWithChangingArgumentCounts) {
  test::Compiled compiled = test::compile("<i x=\"{f(1)}\">\n<i y=\"{f(1, 2)}\">");
  EXPECT_EQ(compiled.failed, 1);
  // The second call is flagged against the first; the end of the compile
  // adds one unresolved function, and no count error on top.
  EXPECT_EQ(compiled.printed,
            ":2: CE_191: Function \"f\" called here with 2 parameters but with 1 parameters at line 1\n"
            ":1: CE_167: Function name 'f' not defined nor recognized as an external function.\n");
}

}  // namespace
