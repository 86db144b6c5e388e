// run.sh when the set-up goes wrong: it says what it is doing, shows the
// errors of the step that failed and ends with a failure, naming no output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

// The tests' environment with a build of the scratch directory's own.
std::vector<std::string> environment(const fs::path& build, const std::string& flags) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    if (entry.rfind("TARN_BUILD_DIR=", 0) != 0 && entry.rfind("TARN_CMAKE_FLAGS=", 0) != 0) env.push_back(entry);
  }
  env.push_back("TARN_BUILD_DIR=" + build.string());
  env.push_back("TARN_CMAKE_FLAGS=" + flags);
  return env;
}

TEST(RunScript, AFailingStepShowsItsErrors) {
  test::ScratchDir scratch("run_script");
  ASSERT_FALSE(scratch.path().empty());
  fs::path build = scratch / "build", compiler = scratch / "broken-compiler";
  test::write_file(compiler, "#!/bin/sh\necho 'broken-compiler: this build fails on purpose' >&2\nexit 1\n");
  fs::permissions(compiler, fs::perms::owner_all);
  struct Case {
    std::string flags;
    std::vector<std::string> shown;  // in this order
  } cases[] = {
      // The compiler is found, but every compile fails.
      {"-DTARN_BENCH=OFF -DCMAKE_CXX_COMPILER_LAUNCHER=" + compiler.string(),
       {"Configuring " + build.string() + "\n", "Building deliverables in " + build.string() + "\n",
        "FAILED: ", "broken-compiler: this build fails on purpose\n",
        "Building in " + build.string() + " failed: the errors are above\n"}},
      // No compiler at all: cmake's own account.
      {"-DCMAKE_CXX_COMPILER=" + (scratch / "no-such-compiler").string(),
       {"Configuring " + build.string() + "\n", "CMake Error", "Configuring " + build.string() + " failed\n"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(build);
    test::Outcome run = test::run_program(TARN_SOURCE_DIR "/run.sh", {"run.sh"}, environment(build, c.flags));
    EXPECT_NE(run.status, 0) << c.flags;
    size_t at = 0;
    for (const std::string& text : c.shown) {
      at = run.output.find(text, at);
      EXPECT_NE(at, std::string::npos) << "missing: " << text << "\n" << run.output;
      if (at == std::string::npos) break;
    }
    EXPECT_EQ(run.output.find("wrote "), std::string::npos) << run.output;
  }
}

}  // namespace
