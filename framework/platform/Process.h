// Child programs and the running program's own place, on POSIX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sys {

// Starts path with exactly these arguments (no shell, no quoting), sharing
// standard input, output and error, and waits for it. Standard output is
// flushed first so that the child's lines follow ours. Returns false with
// errno set when the child could not be started; otherwise *status is its
// exit status, or -1 when a signal ended it.
// The child gets our environment, its malloc set to take transparent huge
// pages (child_environment).
bool run_program(const std::string& path, const std::vector<std::string>& arguments, int* status);

// The environment (NUL-terminated list) with glibc's malloc.hugetlb=1 added
// to GLIBC_TUNABLES, unless the list sets malloc.hugetlb already.
std::vector<std::string> child_environment(const char* const* environment);

// The directory that holds the running program, without a trailing '/'.
std::string program_directory();

// The machine's name in buffer (size >= 1), NUL-terminated and cut to fit;
// empty when the system gives none.
void host_name(char* buffer, size_t size);

// True when path names a regular file that this process may execute.
bool is_executable(const std::string& path);

// Offers probe the places where the toolchain's programs are looked for, in
// order, until it answers true: each PATH entry (':'-separated; an unset PATH
// counts as empty, and empty entries are skipped, as they would name the
// working directory), then the running program's own directory, where the
// build and an installation put the programs together. The directory is not
// NUL-terminated. Returns whether probe found one.
bool search_program_directories(const std::function<bool(const char* directory, int32_t length)>& probe);

// True when directory (length bytes, not NUL-terminated) holds the executable
// file program; *found then becomes that directory.
bool directory_holds_program(const char* directory, int32_t length, const char* program, std::string* found);

// Searches the program directories with probe (which sets *found itself);
// when it finds none, *found becomes the running program's own directory,
// which a later start failure then names. Returns whether probe found one.
bool find_program_directory(const std::function<bool(const char* directory, int32_t length)>& probe,
                            std::string* found);

}  // namespace sys
