// The whole toolchain through real processes: tnc driving the real tnc1 and
// tnasm over the example pages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

using test::read_file;

// Each test gets its own scratch root holding a copy of the examples and works from there. Outputs
// written beside the sources therefore land in the copy.
class EndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(root.empty());
    // root/tmp is tnc's TMPDIR, so the tests can check that no temporary file outlives a run.
    fs::create_directories(root / "tmp");
    fs::copy(fs::path(TARN_SOURCE_DIR) / "examples", root / "examples", fs::copy_options::recursive);
    ASSERT_EQ(chdir(root.c_str()), 0);
  }

  // tnc from the build tree: it finds tnc1 and tnasm beside itself.
  test::Outcome Tnc(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "tnc");
    // Because PATH points nowhere, tnc must find tnc1 and tnasm beside itself. The empty TNC_LIB
    // leaves out built-in libraries.
    return test::run_program(TARN_BIN_DIR "/tnc", arguments,
                             {"PATH=/nonexistent", "TNC_LIB=", "TMPDIR=" + (root / "tmp").string()});
  }

  // The names are relative to root without the ".tn" extension, and are sorted so failures appear
  // in a stable order.
  std::vector<std::string> Examples() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root / "examples"))
      if (entry.path().extension() == ".tn") names.push_back("examples/" + entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // scratch must be declared before root: members are initialized in declaration order, and root
  // copies scratch's path.
  test::ScratchDir scratch{"tnc_endtoend"};
  fs::path root = scratch.path();
};

TEST_F(EndToEnd, EveryExampleBuildsInEachMode) {
  auto examples = Examples();
  ASSERT_FALSE(examples.empty());
  for (const std::string& example : examples) {
    SCOPED_TRACE(example);
    auto built = Tnc({example + ".tn"});
    EXPECT_EQ(built.status, 0) << built.output;
    // A full build writes a .tnc beside the source that begins with "Tarn".
    EXPECT_EQ(read_file(example + ".tnc").substr(0, 4), "Tarn");

    // -c leaves exactly what tnc1 writes by itself.
    auto compiled = Tnc({"-c", example + ".tn"});
    EXPECT_EQ(compiled.status, 0) << compiled.output;
    // tnc1 is run by hand on the same source; tnc -c must produce byte-for-byte the same .tna.
    auto direct = test::run_program(TARN_BIN_DIR "/tnc1", {"tnc1", "-o", "direct.tna", example + ".tn"});
    EXPECT_EQ(direct.status, 0) << direct.output;
    EXPECT_EQ(read_file(example + ".tna"), read_file("direct.tna"));

    auto doxygen = Tnc({"-d", example + ".tn"});
    EXPECT_EQ(doxygen.status, 0) << doxygen.output;
    EXPECT_TRUE(fs::exists(example + ".h"));
  }
  // After all three modes for every example, nothing may remain in tnc's TMPDIR.
  EXPECT_TRUE(fs::is_empty(root / "tmp"));
}

TEST_F(EndToEnd, AFailingSourceLeavesNothingBehind) {
  // bad.tn calls an unknown function, so tnc1 must fail with a message containing "CE_".
  std::ofstream("bad.tn") << "<p>text</p>\n<TnEVAL EXPR=\"{no_such_function(2)}\">\n";
  std::ofstream("good.tn") << "<p>fine</p>\n";
  auto outcome = Tnc({"bad.tn", "good.tn"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.output.find("CE_"), std::string::npos) << outcome.output;
  EXPECT_FALSE(fs::exists("bad.tnc"));
  EXPECT_FALSE(fs::exists("good.tnc"));  // the run stops at the first failing input
  EXPECT_TRUE(fs::is_empty(root / "tmp"));
}

// "two words" passed as one -D argument defines that very name, so the block is kept. Split into
// two -D options, neither name matches, and "defined" disappears from the output.
TEST_F(EndToEnd, ADefineWithABlankStaysOneToken) {
  std::ofstream("page.tn") << "<TnIFDEF NAME=\"two words\">defined</TnIFDEF>\n";
  auto defined = Tnc({"-c", "-D", "two words", "page.tn"});
  ASSERT_EQ(defined.status, 0) << defined.output;
  EXPECT_NE(read_file("page.tna").find("\"defined\""), std::string::npos);
  auto split = Tnc({"-c", "-D", "two", "-D", "words", "page.tn"});
  ASSERT_EQ(split.status, 0) << split.output;
  EXPECT_EQ(read_file("page.tna").find("\"defined\""), std::string::npos);
}

}  // namespace
