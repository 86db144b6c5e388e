// Runs the probe program as a real process and checks what it prints and
// how it ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RunProgram.h"

namespace {

// argv[0] is given apart from the path, as a shell or another program may do;
// anything written to standard error would show in the output too.
test::Outcome run_probe(const std::string& name, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{name};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return test::run_program(FRAME_PROBE, argv);
}

TEST(ConsoleProgram, NameOptionsMessagesAndExitStatus) {
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::string output;
    int status;
  };
  const Case cases[] = {
      {"frame_probe", {"a.src"}, "frame_probe: input a.src\n", 0},
      {"C:\\dir\\probe.exe",
       {"-vo", "out", "x", "-v"},
       "probe.exe: verbose\nprobe.exe: output out\nprobe.exe: input x\nprobe.exe: input -v\n",
       0},
      {"/usr/local/bin/probe", {"-o", "-v", "-", "y"}, "probe: output -v\nprobe: input y\n", 0},
      {"probe", {"-o"}, "probe: output (none)\nprobe: No input file specified\n", 1},
      {"probe", {"-vx", "a"}, "probe: verbose\nprobe: Unknown option -x\n", 1},
      {"probe", {}, "probe: No input file specified\n", 1},
      {"probe", {"-v", "--help", "-v"}, "probe: verbose\nUsage: probe [options] file...\nprobe: verbose\n", 0},
      {"dir/", {"a"}, ": input a\n", 0},
      {"probe", {"-n", "a"}, std::string("probe: nul\0byte\nprobe: input a\n", 31), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + (c.arguments.empty() ? "" : c.arguments[0]));
    test::Outcome outcome = run_probe(c.name, c.arguments);
    EXPECT_EQ(outcome.output, c.output);
    EXPECT_EQ(outcome.status, c.status);
  }
}

}  // namespace
