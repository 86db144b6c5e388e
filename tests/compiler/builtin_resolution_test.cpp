// Calls checked at the end of the compile against the functions defined in
// the source and those of a builtin library loaded with -b.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

struct Compile {
  int status;
  std::string printed;
  bool written;      // the output file exists
  std::string text;  // its content
};

class BuiltinResolution : public ::testing::Test {
protected:
  Compile Run(const std::string& source, std::vector<std::string> options = {}) {
    test::ScratchDir dir("resolution");
    fs::path input = dir / "page.tn", output = dir / "page.tna";
    std::ofstream(input, std::ios::binary) << source;
    fs::remove(output);
    std::vector<std::string> args = {"tnc1", "-b", TARN_FIXTURE_DIR "/TNBFixture.so"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-o", output.string(), input.string()});
    test::Outcome run = test::run_program(TARN_BIN_DIR "/tnc1", args);
    Compile result{run.status, run.output, fs::exists(output), ""};
    if (result.written) {
      std::ifstream in(output, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      result.text = text.str();
    }
    // Diagnostics name the input by its path; keep the part after it.
    for (size_t at; (at = result.printed.find(input.string())) != std::string::npos;)
      result.printed.replace(at, input.string().size(), "page.tn");
    return result;
  }
};

TEST_F(BuiltinResolution, KnownBuiltinIsDeclaredExternal) {
  Compile compiled = Run("<i a=\"{FIXTURE_Echo('x')}\" b=\"{fixture_print('y') $ fixture_echo(1)}\">");
  ASSERT_EQ(compiled.status, 0) << compiled.printed;
  EXPECT_EQ(compiled.printed, "");
  // Declared once each, after the code, with the parameters of the table:
  // names of their stored length, by reference where the table says so.
  const std::string tail =
      "\n\n.function fixture_echo\texternal\tstdoutinherit"
      "\n.parameter\tl_0\t\"text\""
      "\n.endfunction"
      "\n\n.function fixture_print\texternal\tstdoutinherit"
      "\n.parameter\tl_0\t\"colo\"\treference"
      "\n.endfunction"
      "\n; end of compiled file\n";
  ASSERT_GE(compiled.text.size(), tail.size());
  EXPECT_EQ(compiled.text.substr(compiled.text.size() - tail.size()), tail);
  EXPECT_NE(compiled.text.find("\n\tcall\tfixture_echo\n"), std::string::npos);
}

TEST_F(BuiltinResolution, UnknownFunctionFailsWithoutOutput) {
  Compile compiled = Run("<TnFUNCTION NAME=\"known\"></TnFUNCTION>\n\n<i a=\"{known() $ missing(1, 2)}\">");
  EXPECT_EQ(compiled.status, 1);
  EXPECT_EQ(compiled.printed,
            "page.tn:3: CE_167: Function name 'missing' not defined nor recognized as an external function.\n");
  EXPECT_FALSE(compiled.written);
}

TEST_F(BuiltinResolution, ArgumentCountsAreChecked) {
  struct Case {
    const char* source;
    const char* printed;
  } cases[] = {
      {"<i a=\"{fixture_echo('a', 'b')}\">",
       "page.tn:1: CE_180: Function \"fixture_echo\" takes 1 parameters, called with 2 parameters\n"},
      {"<i a=\"{fixture_answer(1)}\">",
       "page.tn:1: CE_180: Function \"fixture_answer\" takes 0 parameters, called with 1 parameters\n"},
      {"<TnFUNCTION NAME=\"pair\" PARAMETERS=\"a, b\"></TnFUNCTION>\n<i a=\"{pair(1)}\">",
       "page.tn:2: CE_180: Function \"pair\" takes 2 parameters, called with 1 parameters\n"},
      // Called before it is defined: the count is checked at the end all the same.
      {"<i a=\"{later(1, 2, 3)}\">\n<TnFUNCTION NAME=\"Later\" PARAMETERS=\"x,\"></TnFUNCTION>",
       "page.tn:1: CE_180: Function \"later\" takes 1 parameters, called with 3 parameters\n"},
  };
  for (const Case& c : cases) {
    Compile compiled = Run(c.source);
    EXPECT_EQ(compiled.status, 1) << c.source;
    EXPECT_EQ(compiled.printed, c.printed) << c.source;
    EXPECT_FALSE(compiled.written) << c.source;
  }
}

TEST_F(BuiltinResolution, RightCountsCompile) {
  Compile compiled = Run(
      "<TnFUNCTION NAME=\"pair\" PARAMETERS=\"a, b var\"></TnFUNCTION>\n"
      "<i a=\"{pair(1, g.x) + fixture_answer()}\">");
  EXPECT_EQ(compiled.status, 0) << compiled.printed;
  EXPECT_EQ(compiled.text.find("unresolved"), std::string::npos);
  EXPECT_NE(compiled.text.find("\n.function fixture_answer\texternal\tstdoutinherit\n.endfunction"),
            std::string::npos);
  EXPECT_EQ(compiled.text.find(".function pair\texternal"), std::string::npos);
}

}  // namespace
