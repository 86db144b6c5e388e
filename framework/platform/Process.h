// Child programs and the running program's own place, on POSIX.
#pragma once

#include <string>
#include <vector>

namespace sys {

// Starts path with exactly these arguments (no shell, no quoting), sharing
// standard input, output and error, and waits for it. Standard output is
// flushed first so that the child's lines follow ours. Returns false with
// errno set when the child could not be started; otherwise *status is its
// exit status, or -1 when a signal ended it.
bool run_program(const std::string& path, const std::vector<std::string>& arguments, int* status);

// The directory that holds the running program, without a trailing '/'.
std::string program_directory();

// True when path names a regular file that this process may execute.
bool is_executable(const std::string& path);

}  // namespace sys
