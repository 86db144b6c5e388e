// The installation as a user meets it: cmake --install into a prefix of
// one's own, then the installed tnc compiling a page from elsewhere with a
// clean environment; and DESTDIR staging for packages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t unprivileged = 65534;  // nobody, when the tests run as root
const char registry_key[] = "[HKEY_LOCAL_MACHINE\\Software\\Tarn\\Tarn Script Compiler]\n";
const fs::path manifest = fs::path(TARN_BUILD_DIR) / "install_manifest.txt";

// Runs a command as the given user: the tests' own, or another one under root.
test::Outcome run_as(uid_t user, std::vector<std::string> arguments, const std::vector<std::string>& env) {
  if (user != geteuid()) {
    std::string id = std::to_string(user);
    arguments.insert(arguments.begin(), {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"});
  }
  return test::run_program(arguments.front(), arguments, env);
}

// Who installs: an ordinary user, nobody under root. A build in a directory
// nobody may pass (a clone in a 0700 directory, root's home) cannot be
// installed by nobody, so root installs it, as it would in real life.
uid_t installer() {
  if (geteuid() != 0) return geteuid();
  test::Outcome reach = run_as(unprivileged, {"/usr/bin/test", "-r", TARN_BUILD_DIR "/cmake_install.cmake"}, {});
  return reach.status == 0 ? unprivileged : geteuid();
}

// Every file the last installation wrote, from the manifest cmake keeps.
std::vector<std::string> installed_files() {
  std::vector<std::string> files;
  std::istringstream lines(test::read_file(manifest));
  for (std::string line; std::getline(lines, line);) files.push_back(line);
  return files;
}

// One test, because both installations write the build's one manifest.
TEST(Install, IntoAPrefixOfOnesOwnAndStagedWithDestdir) {
  test::ScratchDir scratch("install");
  ASSERT_FALSE(scratch.path().empty());
  fs::path prefix = scratch / "prefix", work = scratch / "work";
  fs::create_directories(work);
  test::write_file(work / "page.tn", "<TnASSIGN NAME=\"l.n\" VALUE=\"{2 * 21}\"><p>text</p>\n");
  const uid_t user = installer();
  if (user != geteuid()) {
    // The user may write the scratch directory and the build's manifest, nothing else.
    for (const fs::path& path : {scratch.path(), work, work / "page.tn"})
      ASSERT_EQ(chown(path.c_str(), user, user), 0);
    test::write_file(manifest, "");
    ASSERT_EQ(chown(manifest.c_str(), user, user), 0);
    if (run_as(user, {"/usr/bin/test", "-w", work.string()}, {}).status != 0)
      GTEST_SKIP() << "the user cannot reach " << work << " (a private TMPDIR?)";
  }

  test::Outcome install = run_as(user, {TARN_CMAKE, "--install", TARN_BUILD_DIR, "--prefix", prefix.string()},
                                 {"PATH=/usr/bin:/bin"});
  ASSERT_EQ(install.status, 0) << install.output;
  EXPECT_EQ(test::read_file(prefix / "etc/tarn/registry"),
            std::string(registry_key) + "Builtin Directory=" + (prefix / "lib/tarn").string() + "\n");
  for (const std::string& file : installed_files())
    EXPECT_EQ(file.rfind(prefix.string() + "/", 0), 0u) << file << " lies outside the prefix";

  // From another directory, with neither PATH to the programs nor TNC_LIB.
  ASSERT_EQ(chdir(work.c_str()), 0);
  test::Outcome compile = run_as(user, {(prefix / "bin/tnc").string(), "page.tn"}, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(compile.status, 0) << compile.output;
  EXPECT_EQ(compile.output, "");
  EXPECT_EQ(test::read_file(work / "page.tnc").substr(0, 4), "Tarn");

  // DESTDIR stages the files; what they name is the prefix they will have.
  fs::path stage = scratch / "stage";
  test::Outcome staged = run_as(user, {TARN_CMAKE, "--install", TARN_BUILD_DIR, "--prefix", "/opt/tarn"},
                                     {"PATH=/usr/bin:/bin", "DESTDIR=" + stage.string()});
  ASSERT_EQ(staged.status, 0) << staged.output;
  EXPECT_EQ(test::read_file(stage / "opt/tarn/etc/tarn/registry"),
            std::string(registry_key) + "Builtin Directory=/opt/tarn/lib/tarn\n");
  for (const char* program : {"tnc", "tnc1", "tnasm", "tnprof", "tncov"})
    EXPECT_TRUE(fs::exists(stage / "opt/tarn/bin" / program)) << program;
  // The manifest names the files by the paths they will have.
  for (const std::string& file : installed_files()) {
    EXPECT_EQ(file.rfind("/opt/tarn/", 0), 0u) << file << " lies outside the prefix";
    EXPECT_TRUE(fs::exists(stage / file.substr(1))) << file << " is not in the stage";
  }
}

}  // namespace
