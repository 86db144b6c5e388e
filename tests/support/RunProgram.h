// Runs a program of ours as a real process and collects what it prints.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace test {

struct Outcome {
  std::string output;  // standard output and standard error, interleaved
  int status = -1;     // exit status, or -1 when it did not exit normally
};

// argv[0] is given apart from the path; env replaces the environment when not empty.
inline Outcome run_program(const std::string& path, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& env = {}) {
  std::vector<std::string> texts(arguments);
  std::vector<char*> argv, envp;
  for (auto& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_texts(env);
  for (auto& e : env_texts) envp.push_back(e.data());
  envp.push_back(nullptr);

  Outcome outcome;
  int fds[2];
  if (pipe(fds) != 0) return outcome;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid;
  int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(),
                            env.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  char chunk[4096];
  for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) outcome.output.append(chunk, size_t(n));
  close(fds[0]);
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  return outcome;
}

}  // namespace test
