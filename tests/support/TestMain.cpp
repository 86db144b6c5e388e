// The main of every test program. Each test works in a directory of its own,
// $TMPDIR/<build's scratch name>/<test>, which becomes its TMPDIR: emptied when
// the test starts, so that what a crashed or killed run left behind lies in
// one place until that test runs again, and removed when the test ends. The
// build's name keeps two checkouts testing at once apart.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "tests/support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

// CTest runs one test per process with its full name as the filter; run by
// hand, the directory is the program's.
std::string scratch_name(const char* program) {
  std::string filter = ::testing::GTEST_FLAG(filter);
  std::string name = filter == "*" ? fs::path(program).filename().string() : filter;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
  return name;
}

// A directory of this user's, not a link or a directory someone else put in
// the shared temporary directory under the name we use.
bool own_directory(const fs::path& path) {
  struct stat info{};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

// Other users (the installation test's) may pass through, as through /tmp.
bool make_directory(const fs::path& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
  return own_directory(path) && chmod(path.c_str(), 0755) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A death test's child run anew works in its parent's directory.
  bool child = false;
  for (int i = 1; i < argc; ++i) child |= std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0;
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests) || child) return RUN_ALL_TESTS();

  const char* base = std::getenv("TMPDIR");
  fs::path build = fs::path(base && *base ? base : "/tmp") / TARN_SCRATCH;
  fs::path scratch = build / scratch_name(argv[0]);
  if (!make_directory(build)) {
    std::cerr << "Cannot make " << build << ", or it is not this user's directory\n";
    return 1;
  }
  if (own_directory(scratch)) test::remove_tree(scratch);
  if (!make_directory(scratch)) {
    std::cerr << "Cannot make " << scratch << ", or it is not this user's directory\n";
    return 1;
  }
  setenv("TMPDIR", scratch.c_str(), 1);
  int status = RUN_ALL_TESTS();
  test::remove_tree(scratch);
  return status;
}
