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

bool run_program(const std::string& path, const std::vector<std::string>& arguments, int* status) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  fflush(stdout);
  pid_t child;
  // Every descriptor of ours is close-on-exec, so the child inherits only 0, 1 and 2.
  int error = posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), environ);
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
