// tnc1 as users run it: a real process, its standard output and status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ScratchDir.h"

namespace {

// Outcome of one shell command. status is the exit code, or -1 when the command could not be
// started or did not exit normally. output is everything written to standard output; standard
// error is not captured, so every message the tests expect must reach standard output.
struct Result {
  int status;
  std::string output;
};

// Wraps the argument in single quotes so the shell passes it as one word with no expansion. Each
// embedded quote becomes '\'' (close the quote, add an escaped quote, reopen), so it's turns into
// 'it'\''s'.
std::string shell_quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Each test gets its own scratch directory and runs tnc1 with that directory as the working
// directory, so relative names such as output.tna and page.src resolve inside it.
class Tnc1 : public ::testing::Test {
protected:
  void SetUp() override {
    // Stops the test in SetUp if the scratch directory could not be made, so no command ever runs
    // after a cd to an empty path.
    ASSERT_FALSE(scratch.path().empty());
    dir = scratch.prefix();
  }

  // Builds "cd <dir> && <tnc1> <args...>" with every word quoted. When line is given, it is used
  // verbatim after the cd and args is ignored, so a test can prepend its own shell setup. The
  // command runs under popen, its standard output is read to the end, and pclose supplies the wait
  // status.
  Result tnc1(const std::vector<std::string>& args, const std::string& line = "") {
    std::string command = "cd " + shell_quote(dir) + " && ";
    if (line.empty()) {
      command += shell_quote(TARN_BIN_DIR "/tnc1");
      for (const std::string& arg : args) command += " " + shell_quote(arg);
    } else {
      command += line;
    }
    Result run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    // When popen fails, the result keeps status -1 and empty output, which fails every status
    // expectation below.
    if (!pipe) return run;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
    // Reading until fread returns 0 drains the pipe first, so the child never blocks on a full
    // pipe while pclose waits for it to exit.
    int status = pclose(pipe);
    // A run ended by a signal, such as one that exceeds a file size limit without ignoring the
    // signal, maps to -1 and so never matches status 0 or 1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  // Binary mode keeps the bytes exactly. The temporary stream is closed at the end of the
  // statement, so the file is complete before tnc1 starts.
  void Write(const std::string& name, const std::string& content) {
    std::ofstream(dir + name, std::ios::binary) << content;
  }
  // Only existence is tested; this is how the tests tell whether a run left its output file
  // behind.
  bool Exists(const std::string& name) { return access((dir + name).c_str(), F_OK) == 0; }

  // Compiles input under each set of warning switches: its status, what it
  // prints, and whether the output is left.
  struct SwitchCase {
    std::vector<std::string> options;
    int status;
    std::string output;
  };
  // The array size is deduced, so callers pass a plain array of cases, and options always come
  // before the input file. All cases share one directory, so a failing case after a passing one
  // also checks that the failing run does not leave behind the output.tna written before it.
  template <size_t N>
  void CheckSwitches(const std::string& input, const SwitchCase (&cases)[N]) {
    for (const SwitchCase& c : cases) {
      std::vector<std::string> args = c.options;
      args.push_back(input);
      Result run = tnc1(args);
      EXPECT_EQ(run.status, c.status);
      EXPECT_EQ(run.output, c.output);
      EXPECT_EQ(Exists("output.tna"), c.status == 0);
    }
  }

  test::ScratchDir scratch{"tnc1"};
  std::string dir;
};

// The exact text --help prints, compared byte for byte in HelpAndVersion, so any change to tnc1's
// help text has to be copied here.
const char usage[] =
    "Usage: tnc1 [options] file...\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -b <file>        Search .DLL/.so <file> for unresolved function calls\n"
    "  -w <warning>     Suppress warning <warning>\n"
    "  -W <warning>     Enable otherwise supressed warning <warning>\n"
    "  -X <warning>     Abort compilation on warning <warning>\n"
    "  -o <file>        Place output in <file>\n"
    "  -C <version>     Generate code compatible with <version>\n"
    "  -P <value>       Error on various pedantic settings\n"
    "  -p <value>       Warn on various pedantic settings\n"
    "  -d               Generate pseudo-C code suitable for use with Doxygen\n"
    "  -L               Generate a list of line numbers containing code\n"
    "  -D <token>       Define a value for use in TnIFDEF and TnIFNDEF\n"
    "  -O <bytes>       Obfuscate constants by splitting them into <bytes> bytes\n"
    "  -f               Enable whitespace compression by default for functions\n"
    "  -F               Disable text and html output by default for functions\n"
    "\n"
    "<warning> may be one of:\n"
    "  - One or more warning ids, separated by commas\n"
    "  - The keyword \"all\", which indicates all warnings\n"
    "<value> for -p and -P is bitmask, with\n"
    "  1                Notice unscoped variables\n";

// Options match without regard to case, and --version prints nothing here. A file named after
// --help or --version is not compiled, and --help given twice prints the usage twice.
TEST_F(Tnc1, HelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    std::string output;
  } cases[] = {
      {{"--help"}, usage},
      {{"--HELP", "page.src"}, usage},
      {{"--version"}, ""},
      {{"--Version", "page.src"}, ""},
      {{"--help", "--help"}, std::string(usage) + usage},
  };
  for (const Case& c : cases) {
    Result run = tnc1(c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, c.output);
    EXPECT_FALSE(Exists("output.tna"));
  }
  // A failing option after --help still fails the run.
  Result run = tnc1({"--help", "-w", "x"});
  EXPECT_EQ(run.status, 1);
  // The usage comes first and the warning-list error after it, so --help does not end option
  // scanning and a later bad option still sets status 1.
  EXPECT_EQ(run.output, std::string(usage) +
                            "tnc1: Invalid list of warning numbers 'x'.  Must be 'all' or comma "
                            "separated list of values between 1 and 100\n");
}

// Every case fails with status 1, exactly one message and no output file. "-o" with nothing after
// it leaves no input, and "5,0" fails because 0 is outside 1 to 100. Unknown options such as
// --unknown and -Q are passed over silently, so only the directory is reported.
TEST_F(Tnc1, RunErrors) {
  // A directory named as input makes the open fail with "Is a directory".
  mkdir((dir + "folder").c_str(), 0755);
  Write("page.src", "<p>hello</p>\n");
  struct Case {
    std::vector<std::string> args;
    std::string output;
  } cases[] = {
      {{}, "tnc1: No input file specified\n"},
      {{"-o"}, "tnc1: No input file specified\n"},
      {{"-d", "-L", "page.src"}, "tnc1: Only one of -d or -L may be specified\n"},
      {{"-w", "5,0", "page.src"},
       "tnc1: Invalid list of warning numbers '5,0'.  Must be 'all' or comma separated list of values "
       "between 1 and 100\n"},
      {{"-p", "1", "page.src"},
       "tnc1: Invalid pedantic option '1'.  Must be 'all' or type 'tnc --help' for list of valid "
       "options.\n"},
      {{"folder"}, "tnc1: Unable to open 'folder': Is a directory\n"},
      {{"--unknown", "-Q", "folder"}, "tnc1: Unable to open 'folder': Is a directory\n"},
  };
  for (const Case& c : cases) {
    Result run = tnc1(c.args);
    EXPECT_EQ(run.status, 1) << c.output;
    EXPECT_EQ(run.output, c.output);
    EXPECT_FALSE(Exists("output.tna")) << c.output;
  }
}

// The reason text after each prefix comes from the system and varies, so only the prefix is
// compared, plus at least one more byte and a final newline. The second case shows that a readable
// first input does not save the run when a later one is missing.
TEST_F(Tnc1, FailuresNamingSystemReasons) {
  Write("page.src", "text\n");
  struct Case {
    std::vector<std::string> args;
    std::string prefix;
  } cases[] = {
      {{"missing.src"}, "tnc1: Unable to open 'missing.src': "},
      {{"page.src", "missing.src"}, "tnc1: Unable to open 'missing.src': "},
      {{"-o", "no/such/dir/out.tna", "page.src"}, "tnc1: Unable to create 'no/such/dir/out.tna': "},
      {{"-b", "no-such-library.so", "page.src"}, "tnc1: Unable to register .DLL/.so 'no-such-library.so': "},
  };
  for (const Case& c : cases) {
    Result run = tnc1(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output.compare(0, c.prefix.size(), c.prefix), 0) << run.output;
    // Being longer than the prefix plus one byte means the reason holds something besides the
    // closing newline.
    EXPECT_GT(run.output.size(), c.prefix.size() + 1) << run.output;
    EXPECT_EQ(run.output.back(), '\n');
    EXPECT_FALSE(Exists("output.tna"));
  }
}

#ifdef TARN_FIXTURE_DIR
// Naming the same library twice with -b is accepted, and compilation then succeeds normally.
TEST_F(Tnc1, BuiltinLibrariesLoadWhileOptionsAreScanned) {
  Write("page.src", "<p>x</p>");
  const std::string library = TARN_FIXTURE_DIR "/TNBFixture.so";
  Result loaded = tnc1({"-b", library, "-b", library, "page.src"});
  EXPECT_EQ(loaded.status, 0);
  EXPECT_EQ(loaded.output, "");
  EXPECT_TRUE(Exists("output.tna"));

  // A file that is no library fails the run before any input is read.
  Result refused = tnc1({"-b", library, "-b", "page.src", "missing.src"});
  EXPECT_EQ(refused.status, 1);
  const std::string prefix = "tnc1: Unable to register .DLL/.so 'page.src': ";
  EXPECT_EQ(refused.output.compare(0, prefix.size(), prefix), 0) << refused.output;
  // page.src is not a library. Since the missing input is never named, the run must have failed
  // during option scanning, before any input was opened.
  EXPECT_EQ(refused.output.find("missing.src"), std::string::npos);
}
#endif

// The second line of page.src raises CW_8. Later switches override earlier ones (-w all then -W 8
// shows it again), -X 8 makes the warning fatal while still printing it, and -X has no effect on a
// suppressed warning.
TEST_F(Tnc1, WarningSwitches) {
  Write("page.src", "<p>\n<TnFOO>\n</p>\n");
  const std::string warning = "page.src:2: CW_8: Tag name 'TnFOO' may be a misspelled or obsolete Tarn Script tag\n";
  const SwitchCase cases[] = {
      {{}, 0, warning},
      {{"-w", "8"}, 0, ""},
      {{"-w", "all"}, 0, ""},
      {{"-w", "all", "-W", "8"}, 0, warning},
      {{"-X", "8"}, 1, warning},
      {{"-w", "8", "-X", "8"}, 0, ""},
  };
  CheckSwitches("page.src", cases);
}

// A warning from an included file is preceded by its includers, innermost
// first; a suppressed one prints nothing at all, its chain included.
TEST_F(Tnc1, IncludeChainsFollowTheWarningSwitches) {
  // c.inc warns on its first line. b.inc includes it from its fifth line and main.src includes
  // b.inc from its second, which gives the two chain lines, printed innermost first.
  Write("main.src", "x\n<TnINCLUDE FILE=\"b.inc\">\n");
  Write("b.inc", "l1\nl2\nl3\nl4\n<TnINCLUDE FILE=\"c.inc\">");
  Write("c.inc", "<TnBOGUS>\n");
  const std::string warning =
      "In file included from b.inc at line 5\n"
      "In file included from main.src at line 2\n"
      "c.inc:1: CW_8: Tag name 'TnBOGUS' may be a misspelled or obsolete Tarn Script tag\n";
  const SwitchCase cases[] = {
      {{}, 0, warning},
      {{"-w", "8"}, 0, ""},
      {{"-X", "8"}, 1, warning},
      {{"-w", "all", "-W", "8", "-X", "8"}, 1, warning},
  };
  CheckSwitches("main.src", cases);
}

// Of the warnings, only those numbered 50 and up start suppressed.
TEST_F(Tnc1, NoEffectWarningIsOffUntilEnabled) {
  // The value "syntax" on ERROROUTPUTLEVEL raises CW_51, which prints nothing without -W; -W all
  // enables it just as -W 51 does.
  Write("page.src", "<TnFUNCTION NAME=\"f\" ERROROUTPUTLEVEL=\"syntax\"></TnFUNCTION>");
  const std::string warning =
      "page.src:1: CW_51: Value \"syntax\" has no effect in compiled Tarn Script for the "
      "\"ERROROUTPUTLEVEL\" attribute\n";
  const SwitchCase cases[] = {
      {{}, 0, ""},
      {{"-W", "51"}, 0, warning},
      {{"-W", "all"}, 0, warning},
      {{"-W", "51", "-X", "51"}, 1, warning},
  };
  CheckSwitches("page.src", cases);
}

TEST_F(Tnc1, AllErrorsOfAFileAreReportedAndLaterInputsAreNotCompiled) {
  Write("bad.src", "a<b)\n</ 5>\n");
  Write("later.src", "<TnFOO>");
  Result run = tnc1({"-o", "out.tna", "bad.src", "later.src"});
  EXPECT_EQ(run.status, 1);
  // Both errors of bad.src are printed, so parsing goes on after the first. later.src would raise
  // CW_8, and its absence shows later.src was not compiled.
  EXPECT_EQ(run.output,
            "bad.src:1: CE_102: Found ')' when looking for attribute name\n"
            "bad.src:2: CE_109: Found ' ' when looking for close tag identifier\n");
  EXPECT_FALSE(Exists("out.tna"));
}

TEST_F(Tnc1, AllInputsGoToOneOutput) {
  Write("one.src", "<p>one</p>");
  Write("two.src", "<p>two</p>");
  // Both inputs are compiled into both.tna, and naming an output with -o means the default
  // output.tna is never created.
  Result run = tnc1({"-o", "both.tna", "one.src", "two.src"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_TRUE(Exists("both.tna"));
  EXPECT_FALSE(Exists("output.tna"));
}

TEST_F(Tnc1, WriteFailureFailsTheRunAndNamesTheOutput) {
  Write("page.src", "<p>x</p>");
  // With no room to write, the output cannot be written at all.
  std::string command = "trap '' XFSZ; ulimit -f 0; exec " + shell_quote(TARN_BIN_DIR "/tnc1") +
                        " -o out.tna page.src";
  // trap '' XFSZ ignores the file-size signal, so the write fails with an error instead of killing
  // tnc1. ulimit -f 0 forbids the output from growing at all, and exec makes tnc1's exit status
  // the shell's. The command is passed as line, so the empty argument list is unused.
  Result result = tnc1({}, command);
  EXPECT_EQ(result.status, 1);
  // Thirty bytes is the length of "tnc1: Unable to write 'out.tna"; what follows is left
  // unchecked. After the failure, out.tna must be gone.
  EXPECT_EQ(result.output.compare(0, 30, "tnc1: Unable to write 'out.tna"), 0) << result.output;
  EXPECT_FALSE(Exists("out.tna"));
}

TEST_F(Tnc1, FailedRunLeavesADeviceOutputAlone) {
  std::string device = dir + "device";
  // Removes any node left under that name so mknod does not fail on an existing file.
  std::remove(device.c_str());
  // mknod needs privileges the test may lack, so the test is skipped rather than failed when the
  // node cannot be made.
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "cannot make a device";
  Write("bad.src", "a<b)");
  Result result = tnc1({"-o", "device", "bad.src"});
  // The run fails on bad.src, yet the character device named by -o must still exist afterwards.
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Exists("device"));
  std::remove(device.c_str());
}

}  // namespace
