// Runs a program and writes what it cost: processor time (user + system) in
// microseconds and peak resident memory in KiB, as GNU time does but to the
// microsecond. The compile benchmark starts every timed program through it.
// A child starts counting its peak from the memory of the process that forks
// it, so that process is kept this small.
//
// usage: run_usage OUT PROGRAM [ARGUMENT...]   OUT gets "microseconds KiB";
// the exit status is the program's (1 when it could not run or was killed)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: run_usage OUT PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return 1;
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  long long micro = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec +
                    usage.ru_stime.tv_usec;
  std::fprintf(out, "%lld %ld\n", micro, usage.ru_maxrss);
  std::fclose(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
