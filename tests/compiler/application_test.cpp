/*
 * Drives Win32CompilerApplication through its command-line options and checks the settings,
 * warning tables and messages that result. Each test builds a Compiler, which puts the program
 * name tnc1 in front of the arguments, keeps the strings alive for argv, and replaces the
 * application's output with a buffer that appends to printed. Tests then call ScanOptions, Run or
 * a setter, query the settings, and compare printed with the exact text expected.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compiler/Win32CompilerApplication.h"
#include "framework/Output.h"
#include "tests/support/ScratchDir.h"

using namespace compiler;

namespace {

// An application built from a command line, its messages captured.
class Compiler {
public:
  explicit Compiler(std::vector<std::string> args) : args(std::move(args)) {
    // The parameter shadows the member and has already been moved from, so this-> is needed here
    // and below.
    this->args.insert(this->args.begin(), "tnc1");
    // argv points into the strings held by this->args, so args must not change size afterwards;
    // the trailing nullptr ends the array as a C argv does.
    for (std::string& arg : this->args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    application = new Win32CompilerApplication(int(this->args.size()), argv.data());
    // The output that SetOutput hands back is deleted here, and the capture takes its place.
    delete application->SetOutput(new Capture(&printed));
  }
  ~Compiler() { delete application; }
  Win32CompilerApplication* operator->() { return application; }

  std::string printed;

private:
  // A buffered output whose raw writes append to the owner's printed string.
  struct Capture : BufferedOutput {
    explicit Capture(std::string* sink) : BufferedOutput(256), sink(sink) {}
    int32_t RawWrite(const char* text, int32_t length) override {
      sink->append(text, size_t(length));
      return length;
    }
    std::string* sink;
  };
  std::vector<std::string> args;
  std::vector<char*> argv;
  Win32CompilerApplication* application;
};

TEST(CompilerApplication, WarningListsAndSwitches) {
  Compiler compiler({"-w", "all", "-W", "8", "-X", "8,9"});
  // ScanOptions returns 7: the program name plus six option words, so every word was consumed.
  ASSERT_EQ(compiler->ScanOptions(), 7);
  // After -w all, ids below 100 are off except 8, which -W turned back on; 100 and above stay on.
  for (int id : {0, 1, 49, 50, 51, 99}) EXPECT_EQ(compiler->WarningEnabled(id), 0) << id;
  EXPECT_EQ(compiler->WarningEnabled(8), 1);
  EXPECT_EQ(compiler->WarningEnabled(100), 1);
  EXPECT_EQ(compiler->WarningEnabled(150), 1);

  int32_t reported = -1;
  // -X: still printed as a warning, but it fails the compile.
  EXPECT_EQ(compiler->ReportDiagnostic(8, "a.src", 3, String("m"), &reported), 0);
  EXPECT_EQ(reported, 1);
  // A disabled warning prints nothing, returns 1 and sets reported to 0.
  EXPECT_EQ(compiler->ReportDiagnostic(7, "a.src", 4, String("quiet"), &reported), 1);
  EXPECT_EQ(reported, 0);
  // Ids of 100 and above print with the CE_ prefix and return 0, the same as the -X warning 8.
  EXPECT_EQ(compiler->ReportDiagnostic(101, "b.src", 1, String("bad"), &reported), 0);
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(compiler.printed, "a.src:3: CW_8: m\nb.src:1: CE_101: bad\n");
}

TEST(CompilerApplication, DefaultWarnings) {
  Compiler compiler({});
  // With no options, ids 1 to 49 are on and 51 is off.
  for (int id = 1; id < 50; id++) EXPECT_EQ(compiler->WarningEnabled(id), 1) << id;
  EXPECT_EQ(compiler->WarningEnabled(51), 0);
  // A null reported pointer is accepted; the disabled 51 adds nothing to printed.
  EXPECT_EQ(compiler->ReportDiagnostic(51, "a", 1, String("x"), nullptr), 1);
  EXPECT_EQ(compiler->ReportDiagnostic(10, "a", 2, String("x"), nullptr), 1);
  EXPECT_EQ(compiler.printed, "a:2: CW_10: x\n");
}

TEST(CompilerApplication, InvalidWarningListsKeepEarlierPieces) {
  struct Case {
    const char* list;
    bool valid;
  } cases[] = {{"5,0", false}, {"7,", false}, {"100", true}, {"ALL", true}, {"1,x", false},
               {"-3", false}, {"101", false}, {"", false}, {"2,3", true}, {"+4", false}};
  // Each list must be 'all' in any case, or comma-separated numbers from 1 to 100; a sign, an
  // empty piece, 0 or 101 makes SetWarnings return 0 and print the message.
  for (const Case& c : cases) {
    Compiler compiler({});
    EXPECT_EQ(compiler->SetWarnings(c.list, 1, 1), c.valid ? 1 : 0) << c.list;
    std::string expected = c.valid ? "" : std::string("tnc1: Invalid list of warning numbers '") + c.list +
                                               "'.  Must be 'all' or comma separated list of values "
                                               "between 1 and 100\n";
    EXPECT_EQ(compiler.printed, expected);
  }
  Compiler compiler({});
  // The 5 before the bad 0 still takes effect, so warning 5 ends up off.
  compiler->SetWarnings("5,0", 1, 1);
  EXPECT_EQ(compiler->WarningEnabled(5), 0);
}

TEST(CompilerApplication, PedanticLists) {
  struct Case {
    const char* list;
    int32_t mask;
    const char* bad;
  } cases[] = {{"scope,Lock", 3, nullptr}, {"CAPTURE", 4, nullptr}, {"all", -1, nullptr},
               {"1", 0, "1"}, {"scope,", 1, ""}, {"scopes", 0, "scopes"}, {"lock,x,scope", 2, "x"}};
  // Names match in any case: scope is 1, lock 2, capture 4, all -1. For "lock,x,scope" the mask is
  // 2, because scanning stops at x and scope is never applied; for "scope," the bad piece is the
  // empty one.
  for (const Case& c : cases) {
    Compiler compiler({});
    EXPECT_EQ(compiler->SetPedantic(c.list, 0), c.bad ? 0 : 1) << c.list;
    EXPECT_EQ(compiler->PedanticWarnings(), c.mask) << c.list;
    EXPECT_EQ(compiler->PedanticErrors(), 0);
    std::string expected = c.bad ? std::string("tnc1: Invalid pedantic option '") + c.bad +
                                       "'.  Must be 'all' or type 'tnc --help' for list of valid options.\n"
                                 : "";
    EXPECT_EQ(compiler.printed, expected) << c.list;
  }
  Compiler compiler({"-P", "all"});
  compiler->ScanOptions();
  // -P sets the error mask instead, and all makes it -1.
  EXPECT_EQ(compiler->PedanticErrors(), -1);
}

TEST(CompilerApplication, OptionValues) {
  struct Case {
    std::vector<std::string> args;
    int32_t flags;
    int32_t split;
    double version;
  } cases[] = {
      {{}, -1, 0, 5.20},
      {{"-f"}, 7, 0, 5.20},
      {{"-F"}, 0, 0, 5.20},
      {{"-f", "-F"}, 4, 0, 5.20},
      {{"-F", "-f"}, 4, 0, 5.20},
      {{"-fF"}, 4, 0, 5.20},
      {{"-O", "5"}, -1, 5, 5.20},
      {{"-O", "0"}, -1, 0, 5.20},
      {{"-O", "-3"}, -1, 0, 5.20},
      {{"-C", "5.07"}, -1, 0, 5.07},
      {{"-C", "x"}, -1, 0, 0.0},
  };
  // -f alone gives 7, -F alone 0, and both together in either order or as -fF give 4; -O below
  // zero leaves 0; an unreadable -C version gives 0.0.
  for (const Case& c : cases) {
    Compiler compiler(c.args);
    // Each case consumes every word, so the result is the argument count plus the program name.
    EXPECT_EQ(compiler->ScanOptions(), int32_t(c.args.size()) + 1);
    EXPECT_EQ(compiler->Settings().defaultFunctionFlags, c.flags);
    EXPECT_EQ(compiler->Settings().constantSplitSize, c.split);
    EXPECT_DOUBLE_EQ(compiler->Settings().targetVersion, c.version);
  }
}

TEST(CompilerApplication, Defines) {
  // Defined names compare in any case but at their exact length; defining x twice is accepted.
  Compiler compiler({"-D", "Debug", "-D", "x", "-D", "x"});
  compiler->ScanOptions();
  EXPECT_EQ(compiler->IsDefined("DEBUG", 5), 1);
  EXPECT_EQ(compiler->IsDefined("debug", 5), 1);
  EXPECT_EQ(compiler->IsDefined("Debu", 4), 0);
  EXPECT_EQ(compiler->IsDefined("Debugs", 6), 0);
  EXPECT_EQ(compiler->IsDefined("X", 1), 1);
}

// An output still open when the program ends is closed while its file
// manager exists: the platform's managers outlive the program's own part.
TEST(CompilerApplication, OutputOpenAtTheEndClosesBeforeItsManager) {
  test::ScratchDir dir("application");
  std::string path = (dir / "left.tna").string();
  {
    // The output is created inside this scope, so the Compiler's destructor is what closes it.
    Compiler compiler({"-o", path, "page.tn"});
    ASSERT_GE(compiler->ScanOptions(), 0);
    ASSERT_EQ(compiler->CreateOutput(), 1);
  }
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(CompilerApplication, ValueOptionWithoutValue) {
  for (const char* letter : {"-o", "-b", "-w", "-p", "-D", "-O", "-C"}) {
    Compiler compiler({letter});
    // A value option as the last word takes nothing, and the only message is the missing input
    // file.
    EXPECT_EQ(compiler->Run(), 1) << letter;
    EXPECT_EQ(compiler.printed, "tnc1: No input file specified\n") << letter;
  }
}

}  // namespace
