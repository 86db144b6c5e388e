// The example pages compile, through a real tnc1, to exactly the assembly
// text kept beside this test, and the assembler reads that text.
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

namespace {

using test::read_file;
using test::example_names;

namespace fs = std::filesystem;

TEST(AssemblyExamples, CompileToTheExpectedText) {
  // The source file name is part of the text: compile from the source root.
  ASSERT_EQ(chdir(TARN_SOURCE_DIR), 0);
  test::ScratchDir scratch("assembly_examples");
  const fs::path& out = scratch.path();
  std::vector<std::string> names = example_names();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    fs::path assembly = out / (name + ".tna");
    test::Outcome compiled = test::run_program(
        TARN_BIN_DIR "/tnc1", {"tnc1", "-o", assembly.string(), "examples/" + name + ".tn"});
    EXPECT_EQ(compiled.status, 0) << name << "\n" << compiled.output;
    EXPECT_EQ(compiled.output, "") << name;
    fs::path expected = fs::path(TARN_SOURCE_DIR) / "tests/compiler/expected" / (name + ".tna");
    EXPECT_EQ(read_file(assembly), read_file(expected)) << name;

    test::Outcome assembled = test::run_program(
        TARN_BIN_DIR "/tnasm", {"tnasm", "-o", (out / (name + ".tnc")).string(), assembly.string()});
    EXPECT_EQ(assembled.status, 0) << name << "\n" << assembled.output;
  }
}

TEST(AssemblyExamples, SourceFileNamesKeepEveryByte) {
  test::ScratchDir scratch("assembly_source_names");
  const fs::path& dir = scratch.path();
  fs::create_directories(dir / "pages");
  std::ofstream(dir / "pages" / "a.tn", std::ios::binary) << "x";
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // A backslash separates path components; the name is kept as given.
  test::Outcome compiled = test::run_program(TARN_BIN_DIR "/tnc1", {"tnc1", "-o", "a.tna", "pages\\a.tn"});
  ASSERT_EQ(compiled.status, 0) << compiled.output;
  EXPECT_EQ(read_file(dir / "a.tna"),
            "\n.string\ts_0\t\"pages\\5ca.tn\"\n\tsourcefile\ts_0"
            "\n.string\ts_1\t\"x\"\n\tpushc\ts_1\n\tout_comp\n\tlineno\t1\n; end of compiled file\n");
  test::Outcome assembled = test::run_program(TARN_BIN_DIR "/tnasm", {"tnasm", "-o", "a.tnc", "a.tna"});
  EXPECT_EQ(assembled.status, 0) << assembled.output;
}

}  // namespace
