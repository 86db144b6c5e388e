// Every example compiled by tnc1 assembles, and the compiled file reads back
// section by section.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>

#include "tests/assembler/AssemblerHarness.h"
#include "tests/program/ProgramReader.h"
#include "tests/support/RunProgram.h"

namespace {

// The files of a source folder whose names end in the suffix, sorted.
std::vector<std::string> files(const std::string& folder, const std::string& suffix) {
  // Only names strictly longer than the suffix match. A missing folder gives an empty list, and
  // sorting makes the order stable.
  std::vector<std::string> found;
  std::string directory = std::string(TARN_SOURCE_DIR) + "/" + folder;
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        found.push_back(directory + "/" + name);
    }
    closedir(dir);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Writes the bytes out, opens them as a tagged file and reads every section back.
void expect_reads_back(test::Harness& harness, const std::string& bytes, const std::string& source) {
  test::CompiledFile file(harness.Files(), harness.Path("read.tnc"), bytes);
  ASSERT_TRUE(file.opened) << source << ": " << file.tagged.Error().CStr();
  test::Program program;
  EXPECT_TRUE(program.Read(file.tagged)) << source << ": " << program.failed;
}

TEST(RoundTrip, EveryCompiledExampleAssemblesAndReadsBack) {
  const std::string bin = TARN_BIN_DIR;
  // Skips the whole test when the compiler has not been built.
  if (access((bin + "/tnc1").c_str(), X_OK) != 0) GTEST_SKIP() << "tnc1 is not built";
  test::Harness harness;
  // The examples include their parts by paths from the top directory.
  ASSERT_EQ(chdir(TARN_SOURCE_DIR), 0);
  std::vector<std::string> sources = files("examples", ".tn");
  // An empty list fails, so a wrong folder cannot pass unnoticed.
  ASSERT_FALSE(sources.empty());
  for (const std::string& source : sources) {
    std::string assembly = harness.Path("example.tna"), compiled = harness.Path("example.tnc");
    // Each example goes from source to assembly to compiled file. The assembler must succeed
    // silently, and the result must then read back.
    test::Outcome compile = test::run_program(bin + "/tnc1", {"tnc1", "-o", assembly, source});
    ASSERT_EQ(compile.status, 0) << source << "\n" << compile.output;
    test::Outcome assemble = test::run_program(bin + "/tnasm", {"tnasm", "-o", compiled, assembly});
    ASSERT_EQ(assemble.status, 0) << source << "\n" << assemble.output;
    EXPECT_EQ(assemble.output, "") << source;
    expect_reads_back(harness, test::read_file(compiled), source);
  }
}

TEST(RoundTrip, TheCompilersExpectedOutputsAssemble) {
  test::Harness harness;
  // The compiler's stored expected outputs are assembled in process, without running the compiler.
  for (const std::string& assembly : files("tests/compiler/expected", ".tna")) {
    test::Assembled assembled = harness.Assemble(test::read_file(assembly));
    ASSERT_EQ(assembled.result, 0) << assembly << "\n" << assembled.messages;
    expect_reads_back(harness, assembled.bytes, assembly);
  }
}

}  // namespace
