// tnc1 on hostile sources found by fuzzing: each ends with its diagnostics
// and status 1, never a crash, and (in the sanitizer build, where the
// program aborts on a leak) without leaking, in every output mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framework/file_fixture.h"
#include "tests/support/RunProgram.h"

namespace {

struct Case {
  const char* source;
  const char* output;  // what the compile prints
};

class HostileInput : public TempDirTest {
protected:
  // Compiles source as input.tn with the given mode options.
  test::Outcome Compile(const std::string& source, const std::vector<std::string>& options) {
    Put("input.tn", source);
    std::vector<std::string> arguments{"tnc1"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"-o", Path("output"), Path("input.tn")});
    return test::run_program(TARN_BIN_DIR "/tnc1", arguments);
  }

  // The messages name the input by its path.
  std::string Messages(const char* text) {
    std::string messages, path = Path("input.tn");
    for (const char* p = text; *p; ++p) messages += *p == '@' ? path : std::string(1, *p);
    return messages;
  }
};

// An expression left open by an error ran on into the next tag, whose
// attribute list freed the code buffer that was still the current output.
// An empty member name handed a null text to the constant lookup.
TEST_F(HostileInput, BrokenExpressionsEndWithTheirErrors) {
  const Case cases[] = {
      {"<TnEVAL EXPR=\"{].}\"><TnEVAL EXPR=\"{\"><TnEVAL EXPR=\"{x}\">",
       "@:1: CE_168: Found \"]\" with no matching \"[\" \n"
       "@:1: CE_113: Internal error: Unparseable external function in expression\n"},
      {"<TnEVAL EXPR=\"{::}\">", "@:1: CE_178: Expression has too many operators\n"},
      {"<p class=\"{::}\">", "@:1: CE_178: Expression has too many operators\n"},
      {"<TnEVAL EXPR=\"{:: + 1}\">", "@:1: CE_178: Expression has too many operators\n"},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::string>& mode : {std::vector<std::string>{}, {"-d"}, {"-L"}}) {
      test::Outcome outcome = Compile(c.source, mode);
      EXPECT_EQ(outcome.status, 1) << c.source << " " << ::testing::PrintToString(mode);
      EXPECT_EQ(outcome.output, Messages(c.output)) << c.source;
    }
  }
}

// A value's expression left open by an error was still the output when a
// false TnIFDEF suspended it, so the real output was freed as the stand-in.
TEST_F(HostileInput, SuspensionTakesTheRealOutput) {
  const char* source = "<L R=\"{].}><TnIFDEF R=\"{\">";
  const char* messages = "@:1: CE_168: Found \"]\" with no matching \"[\" \n"
                         "@:1: CE_108: Found '>' when looking for double quote at end of expression\n"
                         "@:1: CW_1: Unknown attribute name R\n";
  const struct {
    std::vector<std::string> mode;
    std::string output;
  } cases[] = {
      {{}, Messages(messages) + Messages("@:1: CE_165: Found <TnIFDEF> without matching </TnIFDEF>\n")},
      {{"-d"}, Messages(messages)},
      {{"-L"}, Messages(messages)},
  };
  for (const auto& c : cases) {
    test::Outcome outcome = Compile(source, c.mode);
    EXPECT_EQ(outcome.status, 1) << ::testing::PrintToString(c.mode);
    EXPECT_EQ(outcome.output, c.output) << ::testing::PrintToString(c.mode);
  }
}

// Every block left open at the end of the file is reported as TnIF and the
// others are, at the line where it began: array and TnLOCALIZED blocks were
// not, and leaked their lists.
TEST_F(HostileInput, BlocksLeftOpenAtTheEndAreReported) {
  const Case cases[] = {
      {"<TnASSIGNARRAY NAME=\"g.a\">", "@:1: CE_165: Found <TnASSIGNARRAY> without matching </TnASSIGNARRAY>\n"},
      {"\n<TnREFERENCEARRAY VARIABLE=\"x\" NAME=\"g.a\"><TnMEMBER NAME=\"m\">",
       "@:2: CE_165: Found <TnREFERENCEARRAY> without matching </TnREFERENCEARRAY>\n"},
      {"a\n<TnLOCALIZED ID=\"x\"><TnLOCALIZED-TEXT LANGUAGE=\"en\">hi",
       "@:2: CE_165: Found <TnLOCALIZED> without matching </TnLOCALIZED>\n"},
      {"<TnIF EXPR=\"{1}\">", "@:1: CE_165: Found <TnIF> without matching </TnIF>\n"},
      // A mismatched end tag ends the block, and the suspension that it began.
      {"<TnIFDEF NAME=\"X\"></TnIFNDEF><TnIFDEF NAME=\"Y\">",
       "@:1: CE_113: </TnIFNDEF> found when expecting </TnIFDEF>\n"
       "@:1: CE_165: Found <TnIFDEF> without matching </TnIFDEF>\n"},
  };
  for (const Case& c : cases) {
    test::Outcome outcome = Compile(c.source, {});
    EXPECT_EQ(outcome.status, 1) << c.source;
    EXPECT_EQ(outcome.output, Messages(c.output)) << c.source;
    // The summary and the line list do not check blocks, and leak nothing either.
    for (const char* mode : {"-d", "-L"}) EXPECT_NE(Compile(c.source, {mode}).status, -1) << c.source << mode;
  }
}

// A TnIFDEF in a filter text swapped a stand-in output into the filter's
// parser, which has none, and lost it; a block a filter text opened stayed
// open into the next filter.
TEST_F(HostileInput, FilterBlocksEndWithTheFilter) {
  const char* unexpected = "@:1: CE_145: Error in filter expression: Found unexpected \"\"\" in expression\n";
  const struct {
    const char* source;
    std::string output;
  } cases[] = {
      {"<TnFILTER FILTER='\"{x}\"><TnIFDEF NAME=\"X\">'>", Messages(unexpected)},
      {"<TnFILTER FILTER='\"{x}\"><TnIFDEF NAME=\"X\"></TnIFDEF>'>", Messages(unexpected)},
      {"<TnFILTER FILTER='\"{x}\"><TnIFDEF NAME=\"X\">'><TnFILTER FILTER='\"{x}\"></TnIFDEF>'>",
       Messages(unexpected) +
           Messages("@:1: CE_145: Error in filter expression: </TnIFDEF> found with no matching </TnIFDEF>\n")},
      {"<TnFILTER FILTER='\"{x}\"><TnIF EXPR=\"{1}\">'><TnFILTER FILTER='\"{x}\"></TnIF>'>",
       Messages(unexpected) + Messages("@:1: CE_145: Error in filter expression: </TnIF> found without matching TnIF\n")},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::string>& mode : {std::vector<std::string>{}, {"-d"}, {"-L"}}) {
      test::Outcome outcome = Compile(c.source, mode);
      EXPECT_EQ(outcome.status, 1) << c.source << " " << ::testing::PrintToString(mode);
      EXPECT_EQ(outcome.output, c.output) << c.source << " " << ::testing::PrintToString(mode);
    }
  }
}

// Closed, the same blocks compile.
TEST_F(HostileInput, ClosedBlocksCompile) {
  for (const char* source : {"<TnASSIGNARRAY NAME=\"g.a\" VALUE=\"1\"><TnMEMBER NAME=\"m\"></TnASSIGNARRAY>",
                             "<TnLOCALIZED ID=\"x\"><TnLOCALIZED-TEXT LANGUAGE=\"en\">hi</TnLOCALIZED-TEXT>"
                             "</TnLOCALIZED>",
                             "<TnIFDEF NAME=\"X\">a</TnIFDEF><TnIFNDEF NAME=\"X\">b</TnIFNDEF>"}) {
    test::Outcome outcome = Compile(source, {});
    EXPECT_EQ(outcome.status, 0) << source << "\n" << outcome.output;
    EXPECT_EQ(outcome.output, "") << source;
  }
}

}  // namespace
