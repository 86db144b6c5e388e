// tncov as a process: annotated sources byte for byte, the compiler run that
// supplies the code lines (a stand-in and the real tnc1), filters, the report
// file, and every way a run fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/framework/file_fixture.h"
#include "tests/support/RunProgram.h"

namespace fs = std::filesystem;

namespace {

// Builds one tab-separated log record: a fixed timestamp, the process id, the kind, the compiled
// file "page.tnc", the source path and line, and an empty last field. The defaults give process
// "42" and kind "Trace". The tests expect only Trace records to count as hits; "Function Call" and
// "TnCALL" records are written to show they are ignored.
std::string trace(const std::string& source, int line, const std::string& process = "42",
                  const std::string& kind = "Trace") {
  return "Mar 5 2014 10:00:00.000000\t" + process + "\t" + kind + "\tpage.tnc\t" + source + "\t" +
         std::to_string(line) + "\t\n";
}

// Replaces each '\n' with "\r\n" and copies every other byte, so "a\nb" becomes "a\r\nb". The
// tests use it to build the expected contents of report files.
std::string with_crlf(const std::string& text) {
  std::string result;
  for (char c : text) result += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return result;
}

const std::string six_lines = "one\ntwo\nthree\nfour\nfive\nsix\n";

// Each test gets its own directory from TempDirTest. Its "tmp" subdirectory is tncov's TMPDIR, so
// a test can check that tncov removed its files. Its "lines" file is the code-line list that the
// fake compiler copies out.
class Tncov : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directories(Path("tmp"));
    Put("lines", "3\n4\n5\n");
  }

  // Runs tncov in the test directory with the stand-in compiler first on PATH.
  test::Outcome Run(std::vector<std::string> arguments, std::vector<std::string> env = {},
                    const std::string& program = TNCOV_PROGRAM) {
    // Whatever program is run, argv[0] is "tncov", so messages begin "tncov:".
    arguments.insert(arguments.begin(), "tncov");
    bool has_path = false;
    // rfind(prefix, 0) == 0 tests for a prefix. A PATH given by the caller replaces the directory
    // of the fake compiler, so a test can hide it.
    for (const auto& e : env) has_path |= e.rfind("PATH=", 0) == 0;
    if (!has_path) env.push_back(std::string("PATH=") + TNCOV_FAKE_DIR);
    // The trailing '/' matters: the expected compiler argument is Path("tmp") + "/cov.0", so tncov
    // appends its file name directly to this value.
    env.push_back("TMPDIR=" + Path("tmp") + "/");
    // The fake compiler appends one line per run here, and Runs reads those lines back.
    env.push_back("FAKE_LOG=" + Path("runs"));
    env.push_back("FAKE_LINES=" + Path("lines"));
    return test::run_program(program, arguments, env);
  }

  // Returns one entry per compiler run, with the arguments joined by '|' and "tnc1" as the first
  // one.
  std::vector<std::string> Runs() {
    std::vector<std::string> runs;
    std::istringstream in(Get("runs"));
    for (std::string line; std::getline(in, line);) runs.push_back(line);
    return runs;
  }

  // True when tncov removed every temporary file it made under TMPDIR.
  bool TemporaryDirectoryIsEmpty() { return fs::is_empty(Path("tmp")); }
};

TEST_F(Tncov, CountsHitsAndMarksCodeLinesThatNeverRan) {
  Put("page.tn", six_lines);
  Put("log", trace(Path("page.tn"), 3) + trace(Path("page.tn"), 5) + trace(Path("page.tn"), 3));
  auto outcome = Run({Path("log")});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output,
            "      -:      0:Source:" + Path("page.tn") + "\n"
            "      -:      1:one\n"
            "      -:      2:two\n"
            "      2:      3:three\n"
            "#######:      4:four\n"
            "      1:      5:five\n"
            "      -:      6:six\n");
  // One compiler run on a temporary list of its own, gone afterwards.
  EXPECT_EQ(Runs(), std::vector<std::string>{"tnc1|-L|-o|" + Path("tmp") + "/cov.0|" + Path("page.tn")});
  // The list file cov.0 handed to the compiler must have been deleted.
  EXPECT_TRUE(TemporaryDirectoryIsEmpty());
}

TEST_F(Tncov, ReportsEveryLineWithoutHitsWhenTheCodeLinesAreUnknown) {
  Put("page.tn", "a\r\nb\r\nc");
  Put("log", trace(Path("page.tn"), 2) + trace(Path("page.tn"), 2, "42", "Function Call"));
  const std::string expected =
      "      -:      0:Source:" + Path("page.tn") + "\n"
      "      -:      0:Warning: Unable to determine code lines through compilation\n"
      "#######:      1:a\n"
      "      1:      2:b\n"
      "#######:      3:c\n";
  // The compiler fails.
  auto outcome = Run({Path("log")}, {"FAKE_FAIL=1"});
  // A failing compiler does not make tncov fail: the status is 0 and the report gains a warning
  // line.
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, expected);
  EXPECT_TRUE(TemporaryDirectoryIsEmpty());
  // No compiler on PATH nor beside the program.
  fs::copy_file(TNCOV_PROGRAM, Path("tncov"));
  outcome = Run({Path("log")}, {"PATH=/nonexistent::"}, Path("tncov"));
  EXPECT_EQ(outcome.status, 0);
  // The start failure comes on a line of its own where the compiler would have run.
  const std::string header = "      -:      0:Source:" + Path("page.tn") + "\n";
  const std::string failure = "Unable to execute tnc1: ";
  // ASSERT rather than EXPECT, because the substr below needs the output to start with the header
  // and the failure text.
  ASSERT_EQ(outcome.output.rfind(header + failure, 0), 0u) << outcome.output;
  // Searching from header.size() finds the newline that ends the failure line. The reason comes
  // from the system and varies, so the test only checks that it is there.
  size_t end = outcome.output.find('\n', header.size());
  EXPECT_GT(end, header.size() + failure.size()) << "the reason follows";
  // Without the failure line, the rest of the output must match the failed-compiler case exactly,
  // warning included.
  EXPECT_EQ(header + outcome.output.substr(end + 1), expected);
  EXPECT_TRUE(TemporaryDirectoryIsEmpty());
}

// The root has a space in it and the file name has quotes and spaces. The log names the file
// without the root, and -b supplies the root.
TEST_F(Tncov, PassesPathsToTheCompilerAsTheyAre) {
  fs::create_directories(Path("my root"));
  const std::string name = "a \"quoted\" name.tn";
  Put("my root/" + name, "x\n");
  Put("log", trace(name, 1));
  auto outcome = Run({"-b", Path("my root"), Path("log")});
  EXPECT_EQ(outcome.status, 0);
  // The report names the file as the log does; the compiler gets it below the root.
  EXPECT_EQ(outcome.output, "      -:      0:Source:" + name + "\n      1:      1:x\n");
  // The path arrives as one argument with its quotes and spaces intact; if it had been split or
  // unquoted, there would be more '|' fields.
  EXPECT_EQ(Runs(), std::vector<std::string>{"tnc1|-L|-o|" + Path("tmp") + "/cov.0|" + Path("my root/" + name)});
}

// The empty code list means every listing is just the header plus hit lines, so only the headers
// need comparing. "B.tn" sorts before "a.tn" because byte order puts uppercase letters first.
TEST_F(Tncov, ReportsFilesInByteOrderWithFilters) {
  for (const char* name : {"a.tn", "B.tn", "c.tn"}) Put(name, "x\n");
  Put("lines", "");
  // c.tn is traced by process 42, a.tn by 7 and B.tn by "42.0", and a.tn also gets a TnCALL record
  // from 42. With -p 42, B.tn is kept because "42.0" matches 42. a.tn is dropped because its only
  // record from 42 is not a Trace.
  Put("log", trace(Path("c.tn"), 1) + trace(Path("a.tn"), 1, "7") + trace(Path("B.tn"), 1, "42.0") +
                 trace(Path("a.tn"), 1, "42", "TnCALL"));
  auto header = [&](const char* name) { return "      -:      0:Source:" + Path(name); };
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> headers;
  } cases[] = {
      {{}, {header("B.tn"), header("a.tn"), header("c.tn")}},
      {{"-p", "42"}, {header("B.tn"), header("c.tn")}},
      {{"-f", Path("a.tn"), "-f", Path("c.tn")}, {header("a.tn"), header("c.tn")}},
      {{"-p", "42", "-f", Path("a.tn")}, {}},
  };
  // The last case filters everything out, so the expected status for that case is 1.
  for (const Case& c : cases) {
    std::vector<std::string> arguments(c.options);
    arguments.push_back(Path("log"));
    auto outcome = Run(arguments);
    std::vector<std::string> headers;
    std::istringstream in(outcome.output);
    for (std::string line; std::getline(in, line);)
      if (line.find(":Source:") != std::string::npos) headers.push_back(line);
    // Prints the options with each failure so the failing case can be told apart.
    std::string options = ::testing::PrintToString(c.options);
    EXPECT_EQ(headers, c.headers) << options;
    // The status is 1 exactly when no file is reported.
    EXPECT_EQ(outcome.status, c.headers.empty() ? 1 : 0) << options;
  }
}

TEST_F(Tncov, ReportFileEndsLinesWithCrLf) {
  Put("page.tn", six_lines);
  Put("log", trace(Path("page.tn"), 4));
  auto outcome = Run({"-o", Path("report"), Path("log")});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(Get("report"), with_crlf("      -:      0:Source:" + Path("page.tn") + "\n"
                                     "      -:      1:one\n"
                                     "      -:      2:two\n"
                                     "#######:      3:three\n"
                                     "      1:      4:four\n"
                                     "#######:      5:five\n"
                                     "      -:      6:six\n"));
}

// "calls" has only a Function Call record, so there is nothing to report. "ghost" traces a source
// that does not exist. The -b case shows the root, "/" and the logged path joined exactly as
// written. /dev/zero supplies a line with no end.
TEST_F(Tncov, FailsWithItsMessageAndStatusOne) {
  Put("page.tn", "x\n");
  Put("good", trace(Path("page.tn"), 1));
  Put("calls", trace(Path("page.tn"), 1, "42", "Function Call"));
  Put("ghost", trace(Path("page.tn"), 1) + trace(Path("ghost.tn"), 1));
  struct Case {
    std::vector<std::string> arguments;
    std::string message;  // the whole output, or its beginning when it ends in ": "
  } cases[] = {
      {{}, "tncov: Exactly one input logfile must be specified\n"},
      {{Path("good"), Path("good")}, "tncov: Exactly one input logfile must be specified\n"},
      {{Path("missing")}, "tncov: Unable to open '" + Path("missing") + "': "},
      {{Path("calls")}, "tncov: Nothing to output\n"},
      {{Path("ghost")}, "tncov: Unable to open '" + Path("ghost.tn") + "': "},
      {{"-b", Path("elsewhere"), Path("good")}, "tncov: Unable to open '" + Path("elsewhere") + "/" + Path("page.tn") + "': "},
      {{"-o", Path("no/such/dir"), Path("good")}, "tncov: Unable to open '" + Path("no/such/dir") + "': "},
      {{"/dev/zero"}, "tncov: Unable to read '/dev/zero': line 1 is longer than 1048576 bytes\n"},
  };
  for (const Case& c : cases) {
    auto outcome = Run(c.arguments);
    std::string arguments = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(outcome.status, 1) << arguments;
    // A message that ends in ": " is followed by a reason from the system, so only its start is
    // compared. For those cases no listing may have been printed before the failure.
    bool prefix = c.message.size() > 2 && c.message.compare(c.message.size() - 2, 2, ": ") == 0;
    if (prefix) {
      EXPECT_EQ(outcome.output.rfind(c.message, 0), 0u) << arguments << "\n" << outcome.output;
      EXPECT_EQ(outcome.output.find("Source:"), std::string::npos) << arguments;
    } else {
      EXPECT_EQ(outcome.output, c.message) << arguments;
    }
  }
  // No failing run may leave a temporary file behind.
  EXPECT_TRUE(TemporaryDirectoryIsEmpty());
}

// Sources without end are listed only as far as they were long when opened;
// a source line past the bound ends the run with a message naming it.
TEST_F(Tncov, SourceListingsHaveBounds) {
  // Each device is listed only as far as it was long when opened, which here is just the header.
  // The headers come in byte order, /dev/urandom before /dev/zero.
  Put("log", trace("/dev/zero", 1) + trace("/dev/urandom", 2));
  auto outcome = Run({Path("log")});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output,
            "      -:      0:Source:/dev/urandom\n"
            "      -:      0:Source:/dev/zero\n");
  Put("page.tn", "one\n" + std::string(1 << 20, 'x') + "x\nthree\n");
  Put("log", trace(Path("page.tn"), 1));
  outcome = Run({Path("log")});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.output, "      -:      0:Source:" + Path("page.tn") + "\n"
                            "      1:      1:one\n"
                            "tncov: Unable to read '" + Path("page.tn") + "': line 2 is longer than 1048576 bytes\n");
  EXPECT_TRUE(TemporaryDirectoryIsEmpty());
}

// --help prints the usage and returns status 0.
TEST_F(Tncov, AnswersHelpAndVersion) {
  const std::string usage =
      "Usage: tncov [options] logfile\n"
      "Options:\n"
      "  --help           Display this information\n"
      "  --version        Display version number and exit\n"
      "  -p <pid>         Include only log lines from the specified process_id\n"
      "  -b <directory>   Search for source files relative to <directory>\n"
      "  -f <filename>    Generate coverage output only for source file <filename>\n"
      "                   (may repeat)\n"
      "  -o <output>      Write coverage to <output>\n"
      "\n";
  auto outcome = Run({"--help"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, usage);
  // Long option names are matched without regard to case. The version is printed without a
  // newline, and the "log" argument is not needed.
  outcome = Run({"--Version", "log"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, "5.20");
}

// The real compiler beside tncov supplies the code lines.
TEST_F(Tncov, TakesCodeLinesFromTheCompiler) {
  // The plain text line and the TnCOMMENT line are not code. The second assignment is code that
  // never ran, so it shows "#######".
  Put("page.tn",
      "Hello\n"
      "<TnASSIGN NAME=\"a\" VALUE=\"1\">\n"
      "<TnASSIGN NAME=\"b\" VALUE=\"2\">\n"
      "<TnCOMMENT>not code</TnCOMMENT>\n"
      "<TnASSIGN NAME=\"c\" VALUE=\"3\">\n");
  Put("log", trace(Path("page.tn"), 2) + trace(Path("page.tn"), 2) + trace(Path("page.tn"), 5));
  // With this PATH the fake compiler cannot be found, so the tnc1 beside tncov supplies the code
  // lines.
  auto outcome = Run({Path("log")}, {"PATH=/nonexistent"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output,
            "      -:      0:Source:" + Path("page.tn") + "\n"
            "      -:      1:Hello\n"
            "      2:      2:<TnASSIGN NAME=\"a\" VALUE=\"1\">\n"
            "#######:      3:<TnASSIGN NAME=\"b\" VALUE=\"2\">\n"
            "      -:      4:<TnCOMMENT>not code</TnCOMMENT>\n"
            "      1:      5:<TnASSIGN NAME=\"c\" VALUE=\"3\">\n");
  EXPECT_TRUE(TemporaryDirectoryIsEmpty());
}

}  // namespace
