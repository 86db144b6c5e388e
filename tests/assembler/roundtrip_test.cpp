// Every example compiled by tnc1 assembles, and the compiled file reads back
// section by section.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>

#include "tests/assembler/AssemblerHarness.h"
#include "tests/assembler/ProgramReader.h"
#include "tests/support/RunProgram.h"

namespace {

std::vector<std::string> examples() {
  std::vector<std::string> found;
  std::string directory = std::string(TARN_SOURCE_DIR) + "/examples";
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.size() > 3 && name.compare(name.size() - 3, 3, ".tn") == 0) found.push_back(directory + "/" + name);
    }
    closedir(dir);
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(RoundTrip, EveryCompiledExampleAssemblesAndReadsBack) {
  const std::string bin = TARN_BIN_DIR;
  if (access((bin + "/tnc1").c_str(), X_OK) != 0) GTEST_SKIP() << "tnc1 is not built";
  test::Harness harness;
  std::vector<std::string> sources = examples();
  ASSERT_FALSE(sources.empty());
  for (const std::string& source : sources) {
    std::string assembly = harness.Path("example.tna"), compiled = harness.Path("example.tnc");
    test::Outcome compile = test::run_program(bin + "/tnc1", {"tnc1", "-o", assembly, source});
    ASSERT_EQ(compile.status, 0) << source << "\n" << compile.output;
    test::Outcome assemble = test::run_program(bin + "/tnasm", {"tnasm", "-o", compiled, assembly});
    ASSERT_EQ(assemble.status, 0) << source << "\n" << assemble.output;
    EXPECT_EQ(assemble.output, "") << source;
    test::CompiledFile file(harness.Files(), harness.Path("read.tnc"), test::read_file(compiled));
    ASSERT_TRUE(file.opened) << source << ": " << file.tagged.Error().CStr();
    test::Program program;
    EXPECT_TRUE(program.Read(file.tagged)) << source << ": " << program.failed;
  }
}

}  // namespace
