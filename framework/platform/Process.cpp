#include "framework/platform/Process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace sys {

namespace {

// The compiler and the assembler build their output in tens of MB of fresh
// heap. Where a page fault is dear (15 to 25 us per 4 KiB page on the
// virtual machines this runs on), glibc's malloc asking for transparent huge
// pages takes a third off their time; elsewhere the setting does nothing.
constexpr char tunables_name[] = "GLIBC_TUNABLES=";
constexpr char huge_pages[] = "glibc.malloc.hugetlb=1";

}  // namespace

std::vector<std::string> child_environment(const char* const* environment) {
  std::vector<std::string> result;
  bool found = false;
  for (const char* const* entry = environment; entry && *entry; ++entry) {
    std::string variable(*entry);
    if (variable.rfind(tunables_name, 0) == 0) {
      found = true;
      // A malloc.hugetlb of the user's own stands.
      if (variable.find("glibc.malloc.hugetlb=") == std::string::npos)
        variable += (variable.size() > sizeof tunables_name - 1 ? ":" : "") + std::string(huge_pages);
    }
    result.push_back(std::move(variable));
  }
  if (!found) result.push_back(std::string(tunables_name) + huge_pages);
  return result;
}

bool run_program(const std::string& path, const std::vector<std::string>& arguments, int* status) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> variables = child_environment(environ);
  std::vector<char*> envp;
  envp.reserve(variables.size() + 1);
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  fflush(stdout);
  pid_t child;
  // Every descriptor of ours is close-on-exec, so the child inherits only 0, 1 and 2.
  int error = posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), envp.data());
  if (error != 0) {
    errno = error;
    return false;
  }
  int raw;
  while (waitpid(child, &raw, 0) < 0)
    if (errno != EINTR) return false;
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return true;
}

std::string program_directory() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return std::string();
  std::string path(buffer, static_cast<size_t>(length));
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool is_executable(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool search_program_directories(const std::function<bool(const char* directory, int32_t length)>& probe) {
  for (const char* piece = getenv("PATH"); piece && *piece;) {
    const char* end = strchr(piece, ':');
    int32_t length = static_cast<int32_t>(end ? end - piece : strlen(piece));
    if (length > 0 && probe(piece, length)) return true;
    if (!end) break;
    piece = end + 1;
  }
  std::string own = program_directory();
  return probe(own.c_str(), static_cast<int32_t>(own.size()));
}

void host_name(char* buffer, size_t size) {
  if (gethostname(buffer, size) != 0) buffer[0] = 0;
  buffer[size - 1] = 0;
}

bool directory_holds_program(const char* directory, int32_t length, const char* program, std::string* found) {
  std::string candidate(directory, static_cast<size_t>(length));
  if (!is_executable(candidate + "/" + program)) return false;
  *found = std::move(candidate);
  return true;
}

bool find_program_directory(const std::function<bool(const char* directory, int32_t length)>& probe,
                            std::string* found) {
  if (search_program_directories(probe)) return true;
  *found = program_directory();
  return false;
}

}  // namespace sys
