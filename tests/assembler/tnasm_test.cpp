// The tnasm program as a real process: options, usage, the run over the
// inputs, messages and exit status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "tests/assembler/AssemblerHarness.h"
#include "tests/support/RunProgram.h"

namespace {

// The assembler binary in the build tree, run as a child process.
const std::string tnasm = std::string(TARN_BIN_DIR) + "/tnasm";

// The exact usage text that the help option must print.
const char usage[] =
    "Usage: tnasm [options] file...\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -w <warning>     Suppress warning <warning>\n"
    "  -W <warning>     Enable otherwise supressed warning <warning>\n"
    "  -X <warning>     Abort compilation on warning <warning>\n"
    "  -o <file>        Place output in <file>\n"
    "  -I               Display system indentification information\n"
    "\n"
    "<warning> may be one of:\n"
    "  - One or more warning ids, separated by commas\n"
    "  - The keyword \"all\", which indicates all warnings\n";

class Tnasm : public testing::Test {
protected:
  // Each test gets a fresh temporary directory with two small valid inputs.
  void SetUp() override {
    directory = test::temporary_directory();
    first = Path("first.tna");
    second = Path("second.tna");
    test::write_file(first, "\tpushi\t1\n");
    test::write_file(second, "\tpushi\t2\n\tout\n");
  }
  void TearDown() override {
    // A failing cleanup is ignored.
    std::string command = "rm -rf '" + directory + "'";
    if (std::system(command.c_str())) {
    }
  }
  std::string Path(const std::string& name) const { return directory + "/" + name; }
  // Puts the program name first, as argv[0].
  test::Outcome Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "tnasm");
    return test::run_program(tnasm, arguments);
  }

  std::string directory, first, second;
};

TEST_F(Tnasm, OptionsAndTheirOutcomes) {
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
    int status;
  } cases[] = {
      {{}, "tnasm: No input file specified\n", 1},
      {{"--version"}, "", 0},
      {{"--VERSION", "missing.tna"}, "", 0},
      {{"--help", "missing.tna"}, usage, 0},
      {{"--Help"}, usage, 0},
      {{"-o"}, "tnasm: No input file specified\n", 1},
      {{"-v", "-I", "--other"}, "tnasm: No input file specified\n", 1},
      {{"--", "--help"}, usage, 0},
  };
  for (const Case& c : cases) {
    test::Outcome outcome = Run(c.arguments);
    EXPECT_EQ(outcome.output, c.output) << testing::PrintToString(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << testing::PrintToString(c.arguments);
  }
}

TEST_F(Tnasm, IgnoredOptionsTakeTheirValues) {
  std::string out = Path("out.tnc");
  // Options take their values either as the next argument or attached, and none of them changes
  // the output.
  test::Outcome outcome = Run({"-w", "5", "-W", "all", "-X2", "-Iq", "-o", out, first});
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_FALSE(test::read_file(out).empty());
}

TEST_F(Tnasm, DefaultOutputName) {
  // Runs through the shell to change directory, since with no -o the output is output.tnc in the
  // working directory.
  test::Outcome outcome = test::run_program("/bin/sh", {"sh", "-c", "cd '" + directory + "' && '" + tnasm + "' first.tna"});
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_FALSE(test::read_file(Path("output.tnc")).empty());
}

TEST_F(Tnasm, EveryInputGoesToTheSameOutput) {
  std::string out = Path("out.tnc"), alone = Path("alone.tnc");
  ASSERT_EQ(Run({"-o", alone, second}).status, 0);
  // The combined output equals the output of the second input alone, so each input overwrites the
  // same output.
  test::Outcome outcome = Run({"-o", out, first, second});
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_EQ(test::read_file(out), test::read_file(alone));
}

TEST_F(Tnasm, AnUnreadableInputStopsTheRun) {
  std::string out = Path("out.tnc"), missing = Path("missing.tna");
  // The missing first input ends the run with status 1, and nothing is written even though the
  // second input is valid.
  test::Outcome outcome = Run({"-o", out, missing, first});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.output.rfind("tnasm: Unable to open '" + missing + "': ", 0), 0u) << outcome.output;
  EXPECT_TRUE(test::read_file(out).empty());
}

TEST_F(Tnasm, ErrorLinesNameTheInputAsGiven) {
  std::string bad = Path("bad.tna");
  test::write_file(bad, "\tpushi\t1\n\tbogus\n");
  test::Outcome outcome = Run({"-o", Path("out.tnc"), bad, first});
  // The message names the path exactly as it was given on the command line, and only one line is
  // printed.
  EXPECT_EQ(outcome.output, bad + ":2: AE_315: unrecognized operation code: bogus\n");
  EXPECT_EQ(outcome.status, 1);
}

TEST_F(Tnasm, VerboseTracesEachInput) {
  // Each input prints its own pair of trace lines.
  test::Outcome outcome = Run({"-v", "-v", "-o", Path("out.tnc"), first, second});
  EXPECT_EQ(outcome.output,
            "Starting final resolution.\nFinished final resolution.\n"
            "Starting final resolution.\nFinished final resolution.\n");
  EXPECT_EQ(outcome.status, 0);
}

TEST_F(Tnasm, ZeroLengthInputIsTheEmptyProgram) {
  std::string empty = Path("empty.tna"), out = Path("out.tnc");
  test::write_file(empty, "");
  test::Outcome outcome = Run({"-o", out, empty});
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  // A zero-length input must produce exactly the bytes of the stored fixture.
  std::string expected =
      test::from_hex(test::read_file(std::string(TARN_SOURCE_DIR) + "/tests/assembler/fixtures/empty.hex"));
  EXPECT_EQ(test::to_hex(test::read_file(out)), test::to_hex(expected));
}

TEST_F(Tnasm, AnOutputThatCannotBeCreatedIsReported) {
  std::string out = Path("no/such/dir/out.tnc");
  test::Outcome outcome = Run({"-o", out, first});
  EXPECT_EQ(outcome.status, 1);
  // Only the message prefix is checked, since the system's reason follows it.
  EXPECT_EQ(outcome.output.rfind("tnasm: Unable to write '" + out + "': ", 0), 0u) << outcome.output;
}

TEST_F(Tnasm, AFailedWriteLeavesNoPartialOutput) {
  // A file size limit makes the writes fail part way, in the sections or
  // already in the header; the child inherits it.
  std::string big = Path("big.tna"), out = Path("out.tnc");
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "\tpushi\t" + std::to_string(i) + "\n";
  test::write_file(big, text);
  // 4096 bytes lets the write fail in the sections, and 16 bytes lets it fail in the header.
  for (rlim_t limit : {rlim_t(4096), rlim_t(16)}) {
    // The older contents must not survive: a failed write removes the output file.
    test::write_file(out, "an older program");
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    limited.rlim_cur = limit;
    // Ignoring SIGXFSZ makes writes past the limit return an error instead of ending the child.
    // Both settings are restored once the child has run.
    sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    test::Outcome outcome = Run({"-o", out, big});
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(outcome.status, 1) << limit;
    EXPECT_EQ(outcome.output.rfind("tnasm: Unable to write '" + out + "': ", 0), 0u) << outcome.output;
    bool exists = access(out.c_str(), F_OK) == 0;
    EXPECT_FALSE(exists) << limit;
  }
}

TEST_F(Tnasm, AnOutputThatCannotSeekIsNamedAsSuch) {
  // /dev/null seeks nowhere; standard output is the harness's pipe. Neither
  // is removed, and the message says why.
  for (std::string out : {"/dev/null", "/dev/stdout"}) {
    test::Outcome outcome = Run({"-o", out, first});
    EXPECT_EQ(outcome.status, 1) << out;
    EXPECT_EQ(outcome.output, "tnasm: Unable to write '" + out + "': File is not seekable\n");
  }
  // The failed run left /dev/null in place.
  EXPECT_EQ(access("/dev/null", F_OK), 0);
}

}  // namespace
