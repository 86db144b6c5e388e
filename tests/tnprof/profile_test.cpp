// tnprof as a process: the reports byte for byte, the filters, the report
// file, and every way a run fails.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/framework/file_fixture.h"
#include "tests/support/Files.h"
#include "tests/support/RunProgram.h"

namespace {

using test::read_file;

// TARN_SOURCE_DIR is joined to the literal at compile time. The directory holds sample.log and its
// full expected report, sample.expected.
const std::string fixtures = TARN_SOURCE_DIR "/tests/tnprof/fixtures/";

// Replaces each '\n' with "\r\n", so the expected report-file text can be written with plain '\n'.
std::string with_crlf(const std::string& text) {
  std::string result;
  for (char c : text) result += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return result;
}

// A log line with a time of day in seconds (six digits of fraction) on one fixed date.
std::string record(const std::string& time, const std::string& process, const std::string& kind,
                   const std::string& name, const std::string& file = "app.tnc") {
  return "Mar 5 2014 10:00:" + time + "\t" + process + "\t" + kind + "\t" + file + "\tapp.tn\t1\t" + name + "\n";
}

// Runs tnprof with argv[0] set to "tnprof" and no extra environment.
class Tnprof : public TempDirTest {
protected:
  test::Outcome Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "tnprof");
    return test::run_program(TNPROF_PROGRAM, arguments);
  }

  // The process headings and the function names of a flat profile.
  static std::vector<std::string> FlatNames(const std::string& report) {
    // Data rows are recognised by the decimal point at index 5 of the first seconds column ("
    // 0.5000"). The five numeric columns take 10+11+9+11+11+1 = 53 characters, so the name starts
    // at index 53.
    std::vector<std::string> names;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("Process ", 0) == 0) names.push_back(line);
      else if (line.size() > 53 && line[5] == '.') names.push_back(line.substr(53));
    }
    return names;
  }

  // The sample ends while process 7 is still inside 'helper', so every full run prints this
  // warning.
  const std::string sample = fixtures + "sample.log";
  const std::string warning =
      "tnprof: Process 7: Warning: Logfile terminated unexpectedly prior to return from 'helper'\n";
};

// The report is compared byte for byte, both sections and the warning included.
TEST_F(Tnprof, WritesFlatProfileAndCallGraphOfEveryProcess) {
  auto outcome = Run({sample});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, read_file(fixtures + "sample.expected"));
}

// The report file holds the expected text without the warning, because the warning goes to
// standard output.
TEST_F(Tnprof, ReportFileEndsLinesWithCrLfAndMessagesStayOnStandardOutput) {
  auto outcome = Run({"-o", Path("report"), sample});
  EXPECT_EQ(outcome.status, 0);
  // The whole of standard output is the warning.
  EXPECT_EQ(outcome.output, warning);
  std::string expected = read_file(fixtures + "sample.expected");
  expected.erase(expected.find(warning), warning.size());
  EXPECT_EQ(Get("report"), with_crlf(expected));
}

// Every case adds -F, so no call graph may appear. "-p 7.0" matches process 7. -B keeps only the
// builtin strlen, and -M keeps only script functions. -f can repeat, and "-Mf" combines two
// options in one argument.
TEST_F(Tnprof, FiltersProcessesFilesAndKindsOfFunction) {
  using Names = std::vector<std::string>;
  const std::string p42 = "Process 42 flat statistics", p7 = "Process 7 flat statistics";
  struct Case {
    std::vector<std::string> options;
    Names names;
  } cases[] = {
      {{"-p", "42"}, {p42, "f (app.tnc)", "main (app.tnc)", "strlen"}},
      {{"-p", "7.0"}, {p7, "MAIN (other.tnc)", "helper (other.tnc)"}},
      {{"-B"}, {p42, "strlen"}},
      {{"-M"}, {p42, "f (app.tnc)", "main (app.tnc)", p7, "MAIN (other.tnc)", "helper (other.tnc)"}},
      {{"-f", "other.tnc"}, {p7, "MAIN (other.tnc)", "helper (other.tnc)"}},
      {{"-f", "other.tnc", "-f", "app.tnc"},
       {p42, "f (app.tnc)", "main (app.tnc)", "strlen", p7, "MAIN (other.tnc)", "helper (other.tnc)"}},
      {{"-Mf", "app.tnc"}, {p42, "f (app.tnc)", "main (app.tnc)"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"-F"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(sample);
    auto outcome = Run(arguments);
    std::string options = ::testing::PrintToString(c.options);
    EXPECT_EQ(outcome.status, 0) << options;
    EXPECT_EQ(FlatNames(outcome.output), c.names) << options << "\n" << outcome.output;
    EXPECT_EQ(outcome.output.find("call graph"), std::string::npos) << options;
  }
}

// f's self time equals its total of 0.7, so under -M the builtins' time counts as f's own. Two of
// f's three calls come from main and one from f itself.
TEST_F(Tnprof, ScriptFunctionsOnlyKeepTheTimeOfBuiltinsAsTheirOwn) {
  auto outcome = Run({"-G", "-M", "-p", "42", sample});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output,
            "Process 42 call graph\n"
            "     total       self                      fastest    slowest\n"
            "   seconds    seconds       calls             call       call name (file)\n"
            "    0.7000     0.6000        2/3          0.300000   0.300000     main (app.tnc)\n"
            "    0.1000     0.1000        1/3          0.100000   0.100000     f (app.tnc) [1]\n"
            "    0.7000     0.7000                     0.100000   0.300000 f (app.tnc)\n"
            "    0.1000     0.1000        1/3          0.100000   0.100000     f (app.tnc) [1]\n"
            "-------------------------------------------------------------\n"
            "    1.0000     0.3000                     0.300000   0.300000 main (app.tnc)\n"
            "    0.7000     0.6000        2/3          0.300000   0.300000     f (app.tnc)\n"
            "-------------------------------------------------------------\n"
            "\n");
}

// The report is headed "42.0", as the process was first written. The return from "G" closes the
// call to "g", so one call of 0.5 s is shown.
TEST_F(Tnprof, ProcessIdsAndFunctionNamesCompareAsTheyShould) {
  // 42 and 42.0 are one process, named as first written; g and G one function.
  Put("log", record("00.000000", "42.0", "Function Call", "g") + record("00.500000", "42", "Function Return", "G"));
  auto outcome = Run({"-F", "-p", "42", Path("log")});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output,
            "Process 42.0 flat statistics\n"
            "cumulative       self             fastest    slowest\n"
            "   seconds    seconds    calls       call       call name (file)\n"
            "    0.5000     0.5000        1   0.500000   0.500000 g (app.tnc)\n"
            "\n");
}

TEST_F(Tnprof, PrintsAReturnStampedBeforeItsCallAsAnUnsignedCount) {
  Put("log", record("01.000000", "1", "External Function Call", "now") +
                 record("00.900000", "1", "External Function Return", "now"));
  auto outcome = Run({"-F", Path("log")});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.output.find("18446744073709.4516 18446744073709.4516        1 "
                                "18446744073709.451616 18446744073709.451616 now\n"),
            std::string::npos)
      << outcome.output;
}

// "endless" has a second line of 1 << 20 tabs plus "x". "mismatch" calls f, then g, then returns
// from f while g is still open.
TEST_F(Tnprof, FailsWithItsMessageAndStatusOne) {
  Put("traces", record("00.000000", "1", "Trace", ""));
  Put("orphan", record("00.000000", "1", "Trace", "") + record("00.100000", "1", "Function Return", "f"));
  Put("endless", record("00.000000", "1", "Trace", "") + std::string(1 << 20, '\t') + "x\n");
  Put("mismatch", record("00.000000", "1", "Function Call", "f") + record("00.100000", "1", "Function Call", "g") +
                      record("00.200000", "1", "Function Return", "f"));
  struct Case {
    std::vector<std::string> arguments;
    std::string message;  // the whole output, or its beginning when it ends in ": "
  } cases[] = {
      {{"-M", "-B", Path("traces")}, "tnprof: Only one of -M or -B may be specified\n"},
      {{"-BM", Path("traces")}, "tnprof: Only one of -M or -B may be specified\n"},
      {{"-F", "-G", Path("traces")}, "tnprof: Only one of -F or -G may be specified\n"},
      {{"-FGMB", Path("traces")}, "tnprof: Only one of -M or -B may be specified\n"},
      {{}, "tnprof: Exactly one input logfile must be specified\n"},
      {{"-p"}, "tnprof: Exactly one input logfile must be specified\n"},
      {{Path("traces"), Path("traces")}, "tnprof: Exactly one input logfile must be specified\n"},
      {{Path("missing")}, "tnprof: Unable to open '" + Path("missing") + "': "},
      {{Path("traces")}, "tnprof: Nothing to output\n"},
      {{Path("orphan")}, "tnprof: Line 2: Unexpected return from 'f'\n"},
      {{Path("mismatch")}, "tnprof: Line 3: Call stack mismatch.  Return from 'f' when expecting 'g'\n"},
      {{"-o", Path("no/such/dir"), sample}, "tnprof: Unable to open '" + Path("no/such/dir") + "': "},
      // A line without end: read to a bound, never grown until memory runs out.
      {{"/dev/zero"}, "tnprof: Unable to read '/dev/zero': line 1 is longer than 1048576 bytes\n"},
      {{Path("endless")}, "tnprof: Unable to read '" + Path("endless") + "': line 2 is longer than 1048576 bytes\n"},
  };
  for (const Case& c : cases) {
    auto outcome = Run(c.arguments);
    std::string arguments = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(outcome.status, 1) << arguments;
    // A message that ends in ": " is followed by a system reason. The reason must add at least one
    // character plus the newline.
    bool prefix = c.message.size() > 2 && c.message.compare(c.message.size() - 2, 2, ": ") == 0;
    if (prefix) {
      EXPECT_EQ(outcome.output.rfind(c.message, 0), 0u) << arguments << "\n" << outcome.output;
      EXPECT_GT(outcome.output.size(), c.message.size() + 1) << "the reason follows";
    } else {
      EXPECT_EQ(outcome.output, c.message) << arguments;
    }
  }
}

// Even when there is nothing to output, the report file exists and is empty.
TEST_F(Tnprof, NothingToOutputLeavesTheReportFileEmpty) {
  Put("traces", record("00.000000", "1", "Trace", ""));
  auto outcome = Run({"-o", Path("report"), Path("traces")});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(Has("report"));
  EXPECT_EQ(Get("report"), "");
}

// Long options are matched without regard to case. Arguments after --help are ignored, an unknown
// long option before --VERSION changes nothing, and the version has no newline.
TEST_F(Tnprof, AnswersHelpAndVersion) {
  const std::string usage =
      "Usage: tnprof [options] logfile\n"
      "Options:\n"
      "  --help           Display this information\n"
      "  --version        Display version number and exit\n"
      "  -p <pid>         Include only log lines from the specified process_id\n"
      "  -f <filename>    Generate profile output only for compiled file <filename>\n"
      "                   (may repeat)\n"
      "  -o <output>      Write output to <output>\n"
      "  -M               Profile TarnScript functions only\n"
      "  -B               Profile builtin functions only\n"
      "  -F               Output flat profile only (suppress call graph)\n"
      "  -G               Output call graph only (suppress flat profile)\n"
      "\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  } cases[] = {
      {{"--help"}, usage},
      {{"--HeLp", "ignored", "inputs"}, usage},
      {{"--version"}, "5.20"},
      {{"--unknown", "--VERSION"}, "5.20"},
  };
  for (const Case& c : cases) {
    auto outcome = Run(c.arguments);
    // The first argument names the failing case.
    EXPECT_EQ(outcome.status, 0) << c.arguments[0];
    EXPECT_EQ(outcome.output, c.output) << c.arguments[0];
  }
}

}  // namespace
