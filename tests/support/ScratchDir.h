// A test's own directory: made fresh under $TMPDIR (else /tmp) with a name
// unique to this run, and removed with everything in it when the object goes.
// Under CTest, $TMPDIR is already the test's own (see TestMain.cpp).
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace test {

// Removes a directory and everything in it, even where a test took its own
// rights away to provoke failures.
inline void remove_tree(const std::filesystem::path& root) {
  std::error_code ignored;
  std::filesystem::permissions(root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ignored);
  for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ignored);
  std::filesystem::remove_all(root, ignored);
}

class ScratchDir {
public:
  // label starts the directory's name, so that a leftover shows whose it is.
  explicit ScratchDir(const std::string& label = "tarn-test") {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + label + "-XXXXXX";
    if (mkdtemp(pattern.data())) root = std::filesystem::path(pattern).lexically_normal();
  }
  ~ScratchDir() {
    if (!root.empty()) remove_tree(root);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The directory itself; empty when it could not be made.
  const std::filesystem::path& path() const { return root; }
  std::filesystem::path operator/(const std::string& name) const { return root / name; }
  // The directory's path with a trailing '/', for joining by concatenation.
  std::string prefix() const { return root.string() + "/"; }

private:
  std::filesystem::path root;
};

}  // namespace test
