// What tnc1 writes besides assembly text, and the parts of a compile that
// need real files: the Doxygen summary (-d), the line list (-L), included
// files and the builtin functions that filters call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/TagLookup.h"
#include "tests/support/Files.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchDir.h"

using namespace compiler;

namespace {

using test::read_file;
using test::example_names;

namespace fs = std::filesystem;

struct Compiled {
  test::Outcome outcome;
  std::string text;  // the output file
};

// Compiles files written into a fresh directory, from inside it.
class Compile : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  Compiled Tnc1(std::vector<std::string> options, const std::string& input) {
    std::vector<std::string> args = {"tnc1"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-o", "out.txt", input});
    fs::remove(dir / "out.txt");
    Compiled run{test::run_program(TARN_BIN_DIR "/tnc1", args), ""};
    run.text = read_file(dir / "out.txt");
    return run;
  }
  test::ScratchDir scratch{"tag_outputs"};
  fs::path dir = scratch.path();
};

TEST(TagOutputs, ExamplesUseEveryTag) {
  std::set<uint32_t> used;
  for (const std::string& name : example_names()) {
    std::string text = read_file(fs::path(TARN_SOURCE_DIR) / "examples" / (name + ".tn"));
    // Every "<" or "</" followed by a name, blanks allowed between them.
    auto blank = [&](size_t i) { return i < text.size() && isspace(static_cast<unsigned char>(text[i])); };
    auto letter = [&](size_t i, bool dash) {
      return i < text.size() && (isalpha(static_cast<unsigned char>(text[i])) || (dash && text[i] == '-'));
    };
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
      size_t i = at + 1;
      while (blank(i)) i++;
      if (i < text.size() && text[i] == '/') i++;
      while (blank(i)) i++;
      size_t first = i;
      if (!letter(i, false)) continue;
      while (letter(i, true)) i++;
      const TagEntry* entry = TagLookup().Find(text.data() + first, int32_t(i - first));
      if (entry) used.insert(entry->id);
    }
  }
  used.insert(Tag_Expression);  // names no tag that compiles
  for (uint32_t id = 0; id <= Tag_Assembly; id++) EXPECT_EQ(used.count(id), 1u) << "tag id " << id;
}

// The summary and the line list of each example that has them, byte for byte.
TEST(TagOutputs, ExampleSummariesAndLineLists) {
  ASSERT_EQ(chdir(TARN_SOURCE_DIR), 0);
  test::ScratchDir scratch("tag_outputs_examples");
  const fs::path& out = scratch.path();
  int32_t checked = 0;
  for (const std::string& name : example_names()) {
    for (const char* kind : {"h", "lines"}) {
      fs::path expected = fs::path(TARN_SOURCE_DIR) / "tests/compiler/expected" / (name + "." + kind);
      if (!fs::exists(expected)) continue;
      checked++;
      fs::path written = out / (name + "." + kind);
      test::Outcome run = test::run_program(
          TARN_BIN_DIR "/tnc1", {"tnc1", kind[0] == 'h' ? "-d" : "-L", "-o", written.string(),
                                 "examples/" + name + ".tn"});
      EXPECT_EQ(run.status, 0) << name << "\n" << run.output;
      EXPECT_EQ(run.output, "") << name;
      EXPECT_EQ(read_file(written), read_file(expected)) << name << "." << kind;
    }
  }
  EXPECT_GT(checked, 0);
}

TEST_F(Compile, LineListHoldsTheLinesWithCode) {
  // Page text runs under the line written last; a comment is no code.
  Write("a.tn", "text\n\n<TnASSIGN NAME=\"l.x\" VALUE=\"1\">\n\n<TnCOMMENT>c</TnCOMMENT>\n");
  Compiled run = Tnc1({"-L"}, "a.tn");
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.output;
  EXPECT_EQ(run.text, "3\n");
  // A value written on a later line of its tag counts for its own line;
  // included files and code that is not generated count for nothing.
  Write("b.tn", "<TnEVAL EXPR=\"{l.a}\">\n");
  Write("c.tn",
        "<TnIF\n EXPR=\"{l.a eq 1}\">\n<TnINCLUDE FILE=\"b.tn\">\n"
        "<TnIFDEF NAME=\"NONE\"><TnEVAL EXPR=\"{1}\"></TnIFDEF>\n</TnIF>\n<TnEXIT>\n");
  run = Tnc1({"-L"}, "c.tn");
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.output;
  EXPECT_EQ(run.text, "2\n6\n");
  Write("empty.tn", "<p>only page text</p>\n");
  EXPECT_EQ(Tnc1({"-L"}, "empty.tn").text, "");
}

TEST_F(Compile, DoxygenSummary) {
  Write("a.tn",
        "<TnCOMMENT>doc</TnCOMMENT>\n<TnFUNCTION NAME=\"Sum\" PARAMETERS=\"a, b var\">\n"
        "<TnCOMMENT>inside</TnCOMMENT><TnFUNCTIONRETURN VALUE=\"{l.a + l.b}\"></TnFUNCTION>\n"
        "<TnFUNCTION NAME=\"f\"></TnFUNCTION>\n"
        "<TnCOMMENT>ends */ early</TnCOMMENT>\n"
        "<TnFUNCTION NAME=\"g\" PARAMETERS=\"x,,y\"></TnFUNCTION>\n"
        "<p>{undefined_call()}</p>\n");
  Compiled run = Tnc1({"-d"}, "a.tn");
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.output;
  // Nothing ends a comment early and every parameter has a name.
  EXPECT_EQ(run.text,
            "/*doc*/\nvalue Sum( value a, variable b );\nvalue f(  );\n/*ends * / early*/\n"
            "value g( value x, value param2, value y );\n");
}

TEST_F(Compile, IncludeChain) {
  Write("a.tn", "A<TnINCLUDE FILE=\"b.tn\"/>Z");  // the included file begins after "/>"
  Write("b.tn", "B<TnINCLUDE FILE=\"c.tn\">");
  Write("c.tn", "<TnEVAL EXPR=\"{1}\">");
  Compiled run = Tnc1({}, "a.tn");
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.output;
  EXPECT_EQ(run.text,
            "\n.string\ts_0\t\"a.tn\"\n\tsourcefile\ts_0"
            "\n.string\ts_1\t\"A\"\n\tpushc\ts_1\n\tout_comp"
            "\n.string\ts_2\t\"b.tn\"\n\tsourcefile\ts_2"
            "\n.string\ts_3\t\"B\"\n\tpushc\ts_3\n\tout_comp"
            "\n.string\ts_4\t\"c.tn\"\n\tsourcefile\ts_4"
            "\n\tlineno\t1\n\tpushi\t1\n\tout"
            "\n; end of included file c.tn\n"
            "\n\tsourcefile\ts_2"
            "\n; end of included file b.tn\n"
            "\n\tsourcefile\ts_0"
            "\n.string\ts_5\t\"Z\"\n\tpushc\ts_5\n\tout_comp"
            "\n; end of compiled file\n");
  test::Outcome assembled = test::run_program(TARN_BIN_DIR "/tnasm", {"tnasm", "-o", "out.tnc", "out.txt"});
  EXPECT_EQ(assembled.status, 0) << assembled.output;
}

TEST_F(Compile, IncludeErrors) {
  Write("a.tn", "\n<TnINCLUDE FILE=\"b.tn\">");
  Write("b.tn", "<TnINCLUDE FILE=\"a.tn\">");
  Compiled run = Tnc1({}, "a.tn");
  EXPECT_EQ(run.outcome.status, 1);
  EXPECT_EQ(run.outcome.output,
            "In file included from a.tn at line 2\nb.tn:1: CE_185: Recursive TnINCLUDE detected\n");
  Write("c.tn", "<TnINCLUDE FILE=\"missing.tn\">");
  run = Tnc1({}, "c.tn");
  EXPECT_EQ(run.outcome.status, 1);
  EXPECT_EQ(run.outcome.output.rfind("c.tn:1: CE_186: TnINCLUDE cannot open file 'missing.tn': ", 0), 0u)
      << run.outcome.output;
}

// A builtin that only a filter calls is declared for the engine all the same.
TEST_F(Compile, FilterCallsDeclareBuiltins) {
  Write("a.tn", "<TnFILTER NAME=\"d\" FILTER=\"{fixture_echo(x) eq 1}\">"
                "<TnDO FILE=\"f.tn\" NAME=\"l.r\" VALUE=\"{fixture_echo(l.a)}\">");
  Compiled run = Tnc1({"-b", TARN_FIXTURE_DIR "/TNBFixture.so"}, "a.tn");
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.output;
  const std::string declared =
      "\n\n.function fixture_echo\texternal\tstdoutinherit\n.parameter\tl_0\t\"text\"\n.endfunction";
  size_t at = run.text.find(declared);
  ASSERT_NE(at, std::string::npos) << run.text;
  EXPECT_EQ(run.text.find(declared, at + 1), std::string::npos);
  // Without the library nothing is declared and nothing is missing.
  run = Tnc1({}, "a.tn");
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.output;
  EXPECT_EQ(run.text.find(".function"), std::string::npos);
}

}  // namespace
