// tnc against stand-in children: what it passes on, in which order, where
// outputs go, and how it fails.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

// Each test runs tnc in its own scratch root, with an empty libs directory and a tmp directory for
// temporaries.
class Frontend : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(root.empty());
    fs::create_directories(root / "tmp");
    fs::create_directories(root / "libs");
    // Relative outputs land here, never in whatever directory the test was started from.
    ASSERT_EQ(chdir(root.c_str()), 0);
  }

  // Runs tnc with the stand-ins first on PATH and TNC_LIB at an empty
  // directory unless the test says otherwise.
  test::Outcome Tnc(std::vector<std::string> arguments, std::vector<std::string> env = {},
                    const std::string& program = TNC_PROGRAM) {
    arguments.insert(arguments.begin(), "tnc");
    // TMPDIR ends in '/', yet FullBuild expects "tmp/tna.", so tnc must not double the slash.
    env.push_back("FAKE_LOG=" + (root / "log").string());
    env.push_back("TMPDIR=" + (root / "tmp").string() + "/");
    bool has_path = false, has_lib = false;
    for (const auto& e : env) {
      // Defaults are added only when the test set none. The bare string "NO_TNC_LIB" only
      // suppresses the TNC_LIB default, so tnc sees no TNC_LIB at all. The list is never empty
      // here, so it replaces the inherited environment.
      has_path |= e.rfind("PATH=", 0) == 0;
      has_lib |= e.rfind("TNC_LIB=", 0) == 0 || e == "NO_TNC_LIB";
    }
    if (!has_path) env.push_back(std::string("PATH=") + TNC_FAKE_DIR);
    if (!has_lib) env.push_back("TNC_LIB=" + (root / "libs").string());
    return test::run_program(program, arguments, env);
  }

  std::vector<std::string> Runs() {
    std::ifstream in(root / "log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string Path(const std::string& name) { return (root / name).string(); }

  // scratch must be declared before root, because root copies its path during member
  // initialization.
  test::ScratchDir scratch{"tnc_frontend"};
  fs::path root = scratch.path();
};

TEST_F(Frontend, PassesOptionsToTheCompilerInOrder) {
  auto outcome = Tnc({"-c", "-v", "-P", "scope", "-D", "two words", "-X", "3", "-W", "2", "-w", "1", "-D",
                      "\"q\"", "-p", "all", "-F", "-f", "-O", "4", "-C", "5.21", Path("page.src")});
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  ASSERT_EQ(Runs().size(), 1u);
  // -o and the derived output come first, then every -D in the given order, then the remaining
  // options in a fixed order. -c and -v are not passed on.
  EXPECT_EQ(Runs()[0], "tnc1|-o|" + Path("page.tna") +
                           "|-D|two words|-D|\"q\"|-w|1|-W|2|-X|3|-C|5.21|-O|4|-f|-F|-p|all|-P|scope|" +
                           Path("page.src"));
}

TEST_F(Frontend, OutputPaths) {
  struct Case {
    std::vector<std::string> options;
    std::string input, output;
  };
  // Only the last path component loses its extension, so "a.b/page" becomes "a.b/page.tna". A
  // backslash also counts as a separator. -d gives ".h", and -o overrides the derived name.
  const Case cases[] = {
      {{"-c"}, "page", "page.tna"},
      {{"-c"}, "page.src", "page.tna"},
      {{"-c"}, "a.b/page", "a.b/page.tna"},
      {{"-c"}, "a.b\\page", "a.b\\page.tna"},
      {{"-c"}, "../x.y/page.z", "../x.y/page.tna"},
      {{"-d"}, "page.src", "page.h"},
      {{"-c", "-o", "/dev/null"}, "page.src", "/dev/null"},
  };
  for (const Case& c : cases) {
    fs::remove(root / "log");
    std::vector<std::string> arguments = c.options;
    arguments.push_back(c.input);
    auto outcome = Tnc(arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    // With -d, tnc1 also gets -d after the output; every other case passes the input right after
    // it.
    std::string expected = "tnc1|-o|" + c.output + (c.options[0] == "-d" ? "|-d|" : "|") + c.input;
    EXPECT_EQ(Runs().at(0), expected);
  }
}

TEST_F(Frontend, FullBuildGoesThroughATemporaryFileThatIsRemoved) {
  auto outcome = Tnc({Path("a.src"), Path("b.src")});
  ASSERT_EQ(outcome.status, 0) << outcome.output;
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 4u);
  std::string prefix = "tnc1|-o|" + Path("tmp") + "/tna.";
  ASSERT_EQ(runs[0].rfind(prefix, 0), 0u) << runs[0];
  // "tnc1|-o|" is 8 characters long, so the temporary path runs from index 8 to the next '|'.
  std::string temporary = runs[0].substr(8, runs[0].find('|', 8) - 8);
  EXPECT_EQ(runs[0], "tnc1|-o|" + temporary + "|" + Path("a.src"));
  // tnasm reads the temporary that tnc1 wrote and writes the final .tnc; each input takes two
  // runs, so two inputs make 4.
  EXPECT_EQ(runs[1], "tnasm|-o|" + Path("a.tnc") + "|" + temporary);
  EXPECT_EQ(runs[3].rfind("tnasm|-o|" + Path("b.tnc") + "|", 0), 0u);
  EXPECT_TRUE(fs::is_empty(root / "tmp"));
}

TEST_F(Frontend, StopsAtTheFirstFailingInput) {
  // When tnc1 fails, tnc stops at once; when tnasm fails, both runs have happened. The temporary
  // is removed either way.
  auto outcome = Tnc({Path("a.src"), Path("b.src")}, {"FAKE_FAIL=tnc1"});
  EXPECT_EQ(outcome.status, 1);
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);  // no tnasm, no second input
  EXPECT_TRUE(fs::is_empty(root / "tmp"));

  fs::remove(root / "log");
  EXPECT_EQ(Tnc({Path("a.src")}, {"FAKE_FAIL=tnasm"}).status, 1);
  EXPECT_EQ(Runs().size(), 2u);
  EXPECT_TRUE(fs::is_empty(root / "tmp"));
}

TEST_F(Frontend, ChildrenTakeHugePagesAndKeepTheUsersTunables) {
  struct Case {
    std::vector<std::string> env;
    std::string seen;
  };
  // When unset or empty, the hugetlb setting is added. A user's other tunables are kept, with it
  // appended after ':'. A user's own hugetlb value wins and is not repeated.
  const Case cases[] = {
      {{}, "glibc.malloc.hugetlb=1"},
      {{"GLIBC_TUNABLES="}, "glibc.malloc.hugetlb=1"},
      {{"GLIBC_TUNABLES=glibc.malloc.check=0"}, "glibc.malloc.check=0:glibc.malloc.hugetlb=1"},
      {{"GLIBC_TUNABLES=glibc.malloc.hugetlb=0"}, "glibc.malloc.hugetlb=0"},
  };
  for (const Case& c : cases) {
    fs::remove(root / "log");
    std::vector<std::string> env = c.env;
    env.push_back("FAKE_TUNABLES=1");
    ASSERT_EQ(Tnc({Path("a.src")}, env).status, 0);
    auto runs = Runs();
    ASSERT_EQ(runs.size(), 2u);
    for (const std::string& run : runs) {
      std::string tail = "|GLIBC_TUNABLES=" + c.seen;
      // Taking std::min keeps substr from throwing on a log line shorter than the expected tail.
      EXPECT_EQ(run.substr(run.size() - std::min(run.size(), tail.size())), tail) << run;
    }
  }
}

TEST_F(Frontend, EngineVersion) {
  struct Case {
    std::string version, message, passed;
  };
  // 5.2 and 5.20 equal the version --VERSION prints and are not passed on. Other values are passed
  // on, and 3 is passed on after a message.
  const Case cases[] = {
      {"5.2", "", ""},
      {"5.20", "", ""},
      {"5.21", "", "|-C|5.21"},
      {"6", "", "|-C|6"},
      {"4.07", "", "|-C|4.07"},
      {"3", "tnc: Invalid engine version number 3\n", "|-C|3"},
  };
  for (const Case& c : cases) {
    fs::remove(root / "log");
    auto outcome = Tnc({"-c", "-C", c.version, "p"});
    EXPECT_EQ(outcome.output, c.message);
    EXPECT_EQ(Runs().at(0), "tnc1|-o|p.tna" + c.passed + "|p");
  }
}

TEST_F(Frontend, BuiltinLibraryDirectorySources) {
  // Only names ending in ".so" count, so notes.txt and x.so.1 are ignored. Each library goes to
  // tnc1 as its own -b, sorted by name.
  for (const char* name : {"TNBB.so", "TNBA.so", "notes.txt", "x.so.1"}) std::ofstream(root / "libs" / name);
  fs::create_directories(root / "other");
  std::ofstream(root / "other" / "TNBC.so");
  std::string libs = Path("libs"), other = Path("other");

  // TNC_LIB, sorted, only shared objects.
  Tnc({"-c", "p"});
  EXPECT_EQ(Runs().back(), "tnc1|-o|p.tna|-b|" + libs + "/TNBA.so|-b|" + libs + "/TNBB.so|p");
  // -B wins over TNC_LIB.
  Tnc({"-c", "-B", other, "p"});
  EXPECT_EQ(Runs().back(), "tnc1|-o|p.tna|-b|" + other + "/TNBC.so|p");
  // An empty value means no libraries.
  Tnc({"-c", "-B", "", "p"});
  EXPECT_EQ(Runs().back(), "tnc1|-o|p.tna|p");
  Tnc({"-c", "p"}, {"TNC_LIB="});
  EXPECT_EQ(Runs().back(), "tnc1|-o|p.tna|p");

  // The registry stand-in beside a copy of tnc.
  fs::create_directories(root / "inst" / "bin");
  fs::create_directories(root / "inst" / "etc" / "tarn");
  // The copy sits in inst/bin, so the registry file it reads is inst/etc/tarn/registry.
  fs::copy_file(TNC_PROGRAM, root / "inst" / "bin" / "tnc");
  std::string copy = Path("inst/bin/tnc");
  auto outcome = Tnc({"-c", "p"}, {"NO_TNC_LIB"}, copy);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.output, "tnc: Unable to locate DLLs.  Set TNC_LIB or use the -B option.\n");
  // With no TNC_LIB and no -B, the "Builtin Directory" value in this section is used instead.
  std::ofstream(root / "inst" / "etc" / "tarn" / "registry")
      << "[HKEY_LOCAL_MACHINE\\Software\\Tarn\\Tarn Script Compiler]\nBuiltin Directory=" << other << "\n";
  outcome = Tnc({"-c", "p"}, {"NO_TNC_LIB"}, copy);
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_EQ(Runs().back(), "tnc1|-o|p.tna|-b|" + other + "/TNBC.so|p");
}

TEST_F(Frontend, FindsTheCompilerBesideItselfAndReportsAMissingOne) {
  fs::create_directories(root / "bin");
  fs::copy_file(TNC_PROGRAM, root / "bin" / "tnc");
  // No PATH entry holds tnc1 and neither does tnc's own directory.
  auto outcome = Tnc({"-c", "p"}, {"PATH=/nonexistent::"}, Path("bin/tnc"));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.output.rfind("Unable to execute tnc1: ", 0), 0u) << outcome.output;
  // tnc1 beside tnc is found without PATH.
  fs::copy_file(std::string(TNC_FAKE_DIR) + "/tnc1", root / "bin" / "tnc1");
  outcome = Tnc({"-c", "p"}, {"PATH=/nonexistent"}, Path("bin/tnc"));
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_EQ(Runs().back(), "tnc1|-o|p.tna|p");
}

TEST_F(Frontend, HelpVersionAndNoInput) {
  // --VERSION prints the bare version without a newline and ignores the input that follows.
  auto version = Tnc({"--VERSION", "p"});
  EXPECT_EQ(version.output, "5.20");
  EXPECT_EQ(version.status, 0);
  auto help = Tnc({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("Usage: tnc [options] file...\nOptions:\n", 0), 0u);
  EXPECT_NE(help.output.find("  -W <warning>     Enable otherwise supressed warning <warning>\n"), std::string::npos);
  auto none = Tnc({"-c"});
  EXPECT_EQ(none.output, "tnc: No input file specified\n");
  EXPECT_EQ(none.status, 1);
  // With no input, tnc fails before starting any child, so the log is never created.
  EXPECT_FALSE(fs::exists(root / "log"));
}

}  // namespace
