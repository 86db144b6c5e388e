// Symbolic links below a root: every operation by location resolves its path
// beneath the root, so that a link leading out is refused like a ".." path
// and links that stay inside keep working.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "framework/platform/Win32FileManager.h"
#include "tests/framework/file_fixture.h"

namespace {

// Shorthand for the data location that all operations below resolve against.
constexpr FileLocation data = FileLocationData;

// Builds root/ with links that lead out in three ways (absolutely, relatively and by climbing
// through "..") and links that stay inside, then makes root/ the data directory.
class FileLinksTest : public TempDirTest {
protected:
  // root/ is the data root; outside/ lies beside it.
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* d : {"root", "root/sub", "outside"}) std::filesystem::create_directory(Path(d));
    Put("outside/s", "secret");
    Put("outside/t", "target");
    Put("root/sub/f", "inside");
    Link(Path("outside"), "root/dlink");     // absolute, out
    Link("../outside/t", "root/flink");      // relative, out
    Link("sub/../../outside", "root/climb"); // relative, out through ".."
    Link("sub", "root/inlink");              // inside
    Link("sub/f", "root/infile");            // inside
    Link("../sub", "root/sub/up");           // inside, through ".."
    // Locations resolve only once the data directory is set, so this comes before the probe below.
    ASSERT_TRUE(files.SetDataDirectory(Path("root").c_str()));
    // What a ".." path is told, the message every link out must get too.
    ASSERT_EQ(std::unique_ptr<File>(files.Open(data, "../outside/s", FileRead)), nullptr);
    // Kept as a std::string, so the later comparisons with CStr() are by content and not by
    // pointer.
    outside = files.Error().CStr();
    ASSERT_NE(outside, "");
  }

  // symlink stores the target verbatim, and a relative target resolves from the link's own
  // directory, so "../sub" placed in root/sub/up names root/sub.
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), Path(name).c_str()), 0) << name;
  }

  // stat follows links, so a link reports its target's mode. Only the permission, setuid, setgid
  // and sticky bits are kept, and 0 stands for a failed stat.
  uint32_t ModeOf(const std::string& name) {
    struct stat st;
    return stat(Path(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  Win32FileManager files{nullptr};
  std::string outside;
};

// Every case must both fail and carry exactly the ".." message; a failure with any other message
// fails the check as well.
TEST_F(FileLinksTest, LinksOutAreRefusedForEveryOperation) {
  bool flag = false;
  int32_t number = 0;
  int64_t time = 0;
  char* name = nullptr;
  List<String> names(true);
  auto opens = [&](const char* path, int32_t flags) {
    return std::unique_ptr<File>(files.Open(data, path, flags)) != nullptr;
  };
  auto temporary = [&](const char* prefix) {
    std::unique_ptr<File> made(files.MakeTemporary(data, prefix, &name, FileWrite));
    return made != nullptr;
  };
  struct Case {
    const char* what;
    std::function<bool()> operation;
  } cases[] = {
      {"read through a directory link", [&] { return opens("dlink/s", FileRead); }},
      {"read through a climbing link", [&] { return opens("climb/s", FileRead); }},
      {"create through a directory link", [&] { return opens("dlink/new", FileWrite | FileCreate); }},
      {"truncate through a file link", [&] { return opens("flink", FileWrite | FileTruncate); }},
      {"append through a file link", [&] { return opens("flink", FileWrite | FileAppend); }},
      {"delete", [&] { return files.Delete(data, "dlink/s"); }},
      {"rename from", [&] { return files.Rename(data, "dlink/s", data, "taken"); }},
      {"rename to", [&] { return files.Rename(data, "sub/f", data, "dlink/put"); }},
      {"copy from", [&] { return files.Copy(data, "flink", data, "copied"); }},
      {"copy onto", [&] { return files.Copy(data, "sub/f", data, "flink"); }},
      {"listing", [&] { return files.Directory_Listing(data, "dlink", &names); }},
      {"mode", [&] { return files.Mode(data, "flink", &number); }},
      {"change mode", [&] { return files.Change_Mode(data, "flink", 0600); }},
      {"time", [&] { return files.Time(data, "flink", &time); }},
      {"size", [&] { return files.Size(data, "dlink/s", &number); }},
      {"exists", [&] { return files.Exists(data, "dlink/s", &flag); }},
      {"is directory", [&] { return files.IsDirectory(data, "dlink", &flag); }},
      {"touch", [&] { return files.TouchFile(data, "flink"); }},
      {"make directory", [&] { return files.MakeDirectory(data, "dlink/d"); }},
      {"remove directory", [&] { return files.RemoveDirectory(data, "climb/d"); }},
      {"temporary name", [&] { return temporary("dlink/tmp"); }},
      {"lock", [&] { return files.Lock(data, "dlink/lock") == 0; }},
  };
  // outside/d gives "remove directory" through climb a real target. Mode 0644 differs from the
  // 0600 that "change mode" asks for, so a followed link would show in the checks below.
  std::filesystem::create_directory(Path("outside/d"));
  chmod(Path("outside/t").c_str(), 0644);
  for (const Case& c : cases) {
    // Clears the error so that a message left by the previous case cannot satisfy this one.
    files.SetError(String(""));
    EXPECT_FALSE(c.operation()) << c.what;
    EXPECT_EQ(files.Error().CStr(), outside) << c.what;
  }
  // Nothing outside was read into, made, emptied, moved or changed.
  EXPECT_EQ(Get("outside/s"), "secret");
  EXPECT_EQ(Get("outside/t"), "target");
  EXPECT_EQ(ModeOf("outside/t"), 0644u);
  // These are the entries the operations would have made had they followed a link, outside or
  // under names inside root.
  for (const char* made : {"outside/new", "outside/put", "outside/lock", "root/taken", "root/copied"})
    EXPECT_FALSE(Has(made)) << made;
  EXPECT_TRUE(Has("outside/d"));
  // outside must still hold exactly s, t and d.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("outside")), {}), 3);
  // The refused listing must not have added a single name.
  EXPECT_EQ(names.Count(), 0);
}

// Here root/sub is reached through links. inlink names sub, and each "up" in sub/up/up/f names sub
// again, so that path opens root/sub/f for reading and writing.
TEST_F(FileLinksTest, LinksInsideKeepWorking) {
  std::unique_ptr<File> file(files.Open(data, "inlink/f", FileRead));
  ASSERT_TRUE(file);
  char buffer[16] = {};
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 6);
  EXPECT_STREQ(buffer, "inside");
  file.reset(files.Open(data, "sub/up/up/f", FileRead | FileWrite));
  EXPECT_TRUE(file) << files.Error().CStr();
  file.reset(files.Open(data, "inlink/made", FileWrite | FileCreate));
  EXPECT_TRUE(file);
  file.reset();
  EXPECT_TRUE(Has("root/sub/made"));
  List<String> names(true);
  EXPECT_TRUE(files.Directory_Listing(data, "inlink", &names));
  EXPECT_EQ(names.Count(), 5);  // ".", "..", "f", "made", "up"
  EXPECT_TRUE(files.Copy(data, "infile", data, "inlink/copy"));
  EXPECT_EQ(Get("root/sub/copy"), "inside");
  EXPECT_TRUE(files.Change_Mode(data, "infile", 0600));
  EXPECT_EQ(ModeOf("root/sub/f"), 0600u);
  int32_t size = 0;
  EXPECT_TRUE(files.Size(data, "inlink/copy", &size));
  EXPECT_EQ(size, 6);
  EXPECT_TRUE(files.Rename(data, "inlink/copy", data, "inlink/moved"));
  EXPECT_TRUE(files.Delete(data, "inlink/moved"));
  // Lock returns 0 for success here, and the lock file lands in root/sub because inlink is
  // followed.
  EXPECT_EQ(files.Lock(data, "inlink/lock"), 0);
  EXPECT_TRUE(Has("root/sub/lock"));
}

// A link that leads out is itself an entry below the root: deleting or
// renaming it acts on the link and never on what it points to.
TEST_F(FileLinksTest, TheLinkItselfCanBeDeletedOrRenamed) {
  // flink is moved into sub as a link and then removed; dlink is removed without touching
  // outside/.
  EXPECT_TRUE(files.Rename(data, "flink", data, "sub/moved"));
  EXPECT_TRUE(files.Delete(data, "sub/moved"));
  EXPECT_TRUE(files.Delete(data, "dlink"));
  EXPECT_FALSE(Has("root/dlink"));
  EXPECT_EQ(Get("outside/t"), "target");
  EXPECT_EQ(Get("outside/s"), "secret");
}

// Missing paths below the root stay missing, not outside.
TEST_F(FileLinksTest, MissingPathsAreNotFound) {
  bool exists = true;
  EXPECT_TRUE(files.Exists(data, "sub/none", &exists));
  EXPECT_FALSE(exists);
  EXPECT_TRUE(files.Exists(data, "none/deeper", &exists));
  EXPECT_FALSE(exists);
  EXPECT_EQ(std::unique_ptr<File>(files.Open(data, "none/x", FileRead)), nullptr);
  // The failure comes from the missing entry, so its message must differ from the ".." one.
  EXPECT_NE(files.Error().CStr(), outside);
}

// Where the system lacks openat2 (here a filter makes it answer ENOSYS, in a
// child process), the walk refuses every link, inside ones too, and plain
// paths below the root still work.
TEST_F(FileLinksTest, WithoutOpenat2EveryLinkIsRefused) {
  // The filter is installed in a forked child, so it ends with that process and the test runner
  // keeps openat2.
  pid_t child = fork();
  if (child == 0) {
    // Loads the system call number, returns the error ENOSYS for openat2, and allows every other
    // call.
    struct sock_filter rules[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {sizeof rules / sizeof rules[0], rules};
    // Without no-new-privileges an unprivileged process may not install a filter; exit status 10
    // marks a failed setup.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      _exit(10);
    // The exit status counts failed checks, so 0 means every check passed.
    int failures = 0;
    auto refused = [&](const char* path) {
      std::unique_ptr<File> file(files.Open(data, path, FileRead));
      return !file && files.Error().CStr() == outside;
    };
    // infile and inlink/f lead inside, yet they are still refused with the ".." message.
    for (const char* path : {"dlink/s", "climb/s", "flink", "infile", "inlink/f"}) failures += !refused(path);
    std::unique_ptr<File> plain(files.Open(data, "sub/f", FileRead | FileWrite));
    failures += !plain;
    // FileCreateOnly requires sub/made to be new, and the Delete below removes it again.
    plain.reset(files.Open(data, "sub/made", FileWrite | FileCreateOnly));
    failures += !plain;
    plain.reset();
    bool exists = true;
    failures += !files.Exists(data, "sub/none", &exists) || exists;
    failures += !files.Delete(data, "sub/made");
    _exit(failures);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit status to read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Get("outside/s"), "secret");
}

}  // namespace
