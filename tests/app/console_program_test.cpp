// Runs the probe program as a real process and checks what it prints and
// how it ends.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
  std::string output;
  int status = -1;  // exit status, or -1 when the program did not exit normally
};

// argv[0] is given apart from the path, as a shell or another program may do.
Outcome run_probe(const std::string& name, const std::vector<std::string>& arguments) {
  std::vector<std::string> texts{name};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);

  int fds[2];
  Outcome outcome;
  if (pipe(fds) != 0) return outcome;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid;
  int spawned = posix_spawn(&pid, FRAME_PROBE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  char chunk[4096];
  for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) outcome.output.append(chunk, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  return outcome;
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
    Outcome outcome = run_probe(c.name, c.arguments);
    EXPECT_EQ(outcome.output, c.output);
    EXPECT_EQ(outcome.status, c.status);
  }
}

}  // namespace
