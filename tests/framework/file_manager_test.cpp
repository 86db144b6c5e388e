// The file manager and its files against real files in a private directory.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "framework/platform/Win32FileManager.h"
#include "tests/framework/file_application.h"
#include "tests/framework/file_fixture.h"

namespace {

// Opens by absolute path through the path form of Open, and wraps the result so each file closes
// at the end of its scope.
class FileManagerTest : public TempDirTest {
protected:
  std::unique_ptr<File> Open(const std::string& name, int32_t flags) {
    return std::unique_ptr<File>(files.Open(Path(name).c_str(), flags));
  }

  Win32FileManager files{nullptr};
};

// Each case starts either from no file or from a file holding "old", opens it with the flags, and
// checks whether the open succeeds and what the file holds after closing.
TEST_F(FileManagerTest, OpenFlagsDecideCreation) {
  struct Case {
    int32_t flags;
    bool existing;      // the file is there before
    bool opens;
    const char* after;  // content afterwards ("-" when missing)
  } cases[] = {
      {FileRead, false, false, "-"},
      {FileRead, true, true, "old"},
      {FileWrite | FileTruncate, false, true, ""},
      {FileWrite | FileTruncate, true, true, ""},
      {FileWrite | FileCreate, false, true, ""},
      {FileWrite | FileCreate, true, true, "old"},
      {FileWrite | FileAppend, false, true, ""},
      {FileWrite | FileCreateOnly, false, true, ""},
      {FileWrite | FileCreateOnly, true, false, "old"},
      {FileWrite | FileCreateOnly | FileTruncate, true, false, "old"},  // create-only wins
      {FileWrite | FileCreate | FileTruncate, true, true, ""},
  };
  for (const Case& c : cases) {
    // Removing the file first keeps one left by the previous case from counting as existing.
    std::filesystem::remove(Path("f"));
    if (c.existing) Put("f", "old");
    auto file = Open("f", c.flags);
    EXPECT_EQ(file != nullptr, c.opens) << c.flags << " " << c.existing;
    if (!file) {
      // A refused open must leave an error message.
      EXPECT_NE(files.Error().length, 0) << c.flags;
    }
    file.reset();
    // The content is compared once the file is closed, with "-" standing for no file.
    EXPECT_EQ(Has("f") ? Get("f") : "-", c.after) << c.flags << " " << c.existing;
  }
}

TEST_F(FileManagerTest, ReadWriteSeekTellLength) {
  // In order: write 12 bytes, move back to 7, read what is left, then overwrite the first byte.
  auto file = Open("f", FileRead | FileWrite | FileTruncate);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->WriteString(String("hello, world")), 12);
  EXPECT_EQ(file->Tell(), 12);
  EXPECT_EQ(file->Length(), 12);
  EXPECT_EQ(file->Seek(7), 7);
  EXPECT_EQ(file->Length(), 12);
  EXPECT_EQ(file->Tell(), 7);  // Length leaves the position alone
  char buffer[16] = {};
  // Asking for 16 bytes at position 7 of 12 gives the 5 that remain.
  EXPECT_EQ(file->ReadBytes(buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "world");
  // At the end of the file Read returns 0.
  EXPECT_EQ(file->Read(buffer, 4), 0);
  EXPECT_EQ(file->Seek(0), 0);
  EXPECT_EQ(file->WriteBytes("J", 1), 1);
  // A negative position is refused with -1 and an error.
  EXPECT_EQ(file->Seek(-1), -1);
  EXPECT_NE(file->Error().length, 0);
  bool directory = true;
  EXPECT_TRUE(file->IsDirectory(&directory));
  EXPECT_FALSE(directory);
  file.reset();
  EXPECT_EQ(Get("f"), "Jello, world");
}

TEST_F(FileManagerTest, AppendStartsAtTheEndOnce) {
  Put("log", "one\n");
  auto file = Open("log", FileWrite | FileAppend);
  ASSERT_TRUE(file);
  // Opening for append puts the position at the end of "one\n", byte 4.
  EXPECT_EQ(file->Tell(), 4);
  file->WriteString(String("two\n"));
  file->Seek(0);
  file->WriteString(String("ONE"));  // after the first move, writes go where the position is
  file.reset();
  // "two\n" went to bytes 4 to 7, then "ONE" replaced bytes 0 to 2.
  EXPECT_EQ(Get("log"), "ONE\ntwo\n");
}

TEST_F(FileManagerTest, OwnerAndGroupAreNotImplemented) {
  Put("f", "");
  auto file = Open("f", FileRead);
  int32_t id = 0;
  EXPECT_FALSE(file->OwnerID(&id));
  EXPECT_STREQ(file->Error().CStr(), "Win32File::OwnerID is not implemented");
  EXPECT_FALSE(file->GroupID(&id));
  EXPECT_STREQ(file->Error().CStr(), "Win32File::GroupID is not implemented");
}

// The lock type another open file description would run into over bytes 0..9.
short conflicting_lock(const std::string& path, short wanted) {
  // Probes from a separate open file description, since F_OFD_GETLK reports locks held through
  // another description even within this process. The range starts at byte 0 because query is
  // zero-initialized. The result is F_UNLCK when nothing conflicts, the blocking lock's type
  // otherwise, and -1 when fcntl fails.
  int probe = sys::open_file(path.c_str(), sys::AccessRead | sys::AccessWrite,
                             sys::Disposition::OpenExisting);
  struct flock query = {};
  query.l_type = wanted;
  query.l_whence = SEEK_SET;
  query.l_len = 10;
  if (fcntl(probe, F_OFD_GETLK, &query) != 0) query.l_type = -1;
  sys::close_file(probe);
  return query.l_type;
}

TEST_F(FileManagerTest, LocksByteRanges) {
  // Mode 1 takes an exclusive lock, so a reader and a writer both meet F_WRLCK. The other modes
  // take a shared lock, which only a writer meets, as F_RDLCK.
  struct Case {
    int32_t mode, offset, length;
    bool result;
    short against_read, against_write;  // what a reader and a writer would meet
  } cases[] = {
      {1, 0, 10, true, F_WRLCK, F_WRLCK},
      {2, 0, 10, true, F_UNLCK, F_RDLCK},  // any mode but 1 is shared
      {0, 5, 1, true, F_UNLCK, F_RDLCK},
      {1, 0, 0, true, F_UNLCK, F_UNLCK},   // an empty range locks nothing
      {1, -1, 5, false, F_UNLCK, F_UNLCK},
      {1, 0, -5, false, F_UNLCK, F_UNLCK},
  };
  Put("f", "0123456789");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.offset << " " << c.length);
    // Each case opens the file afresh; closing it at the end of the iteration drops whatever lock
    // is left.
    auto file = Open("f", FileRead | FileWrite);
    EXPECT_EQ(file->Lock(c.mode, c.offset, c.length), c.result);
    EXPECT_EQ(file->Error().length != 0, !c.result);
    EXPECT_EQ(conflicting_lock(Path("f"), F_RDLCK), c.against_read);
    EXPECT_EQ(conflicting_lock(Path("f"), F_WRLCK), c.against_write);
    // Releasing the same range must succeed exactly when locking did, and afterwards nothing
    // blocks a writer.
    EXPECT_EQ(file->Release(c.offset, c.length), c.result);
    EXPECT_EQ(conflicting_lock(Path("f"), F_WRLCK), F_UNLCK);
  }
}

TEST_F(FileManagerTest, MapsRanges) {
  std::string content(10000, 'x');
  // 'A' sits at 8191, which is not on a page boundary, and 'Z' sits on the last byte.
  content[8191] = 'A';
  content[9999] = 'Z';
  Put("m", content);
  auto file = Open("m", FileRead);
  const char* all = file->Map(0, -1);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(std::string(all, 10000), content);
  const char* tail = file->Map(8191, -1);  // an offset that is not on a page boundary
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(tail[0], 'A');
  // 8191 + 1808 = 9999, the last byte.
  EXPECT_EQ(tail[1808], 'Z');
  const char* part = file->Map(9999, 1);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(*part, 'Z');
  // 9000 + 1001 = 10001, which runs one byte past the 10000 in the file.
  EXPECT_EQ(file->Map(9000, 1001), nullptr);  // past the end
  EXPECT_EQ(file->Map(10001, -1), nullptr);
  file->Unmap();

  Put("empty", "");
  auto empty = Open("empty", FileRead);
  // An empty file maps to a non-null pointer, with length -1 or 0.
  EXPECT_NE(empty->Map(0, -1), nullptr);
  EXPECT_NE(empty->Map(0, 0), nullptr);
}

TEST_F(FileManagerTest, ReleasedPagesReadTheFileAgain) {
  // Only pages wholly inside the range go back; the view still reads the
  // file's bytes everywhere afterwards.
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  std::string content(page * 5, 'x');
  for (size_t i = 0; i < content.size(); ++i) content[i] = char('a' + i % 23);
  Put("r", content);
  int handle = sys::open_file(Path("r").c_str(), sys::AccessRead, sys::Disposition::OpenExisting);
  ASSERT_GE(handle, 0);
  sys::View view;
  const char* text = sys::map_range(handle, 0, -1, &view);
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(std::string(text, content.size()), content);
  struct Case {
    size_t begin, end, released;
  };
  // release_pages gives back only whole pages inside [begin, end) and returns where the released
  // part ends, or begin when no whole page fits. For begin 1 and end 3*page+5 the range rounds in
  // to [page, 3*page), so text+3*page comes back. For begin 1 and end 2*page-1 no page fits, and
  // text+1 comes back.
  const Case cases[] = {
      {0, page - 1, 0}, {1, page * 2 - 1, 1}, {1, page * 3 + 5, page * 3}, {page, page * 5, page * 5}, {0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sys::release_pages(text + c.begin, text + c.end), text + c.released) << c.begin << " " << c.end;
    // Released pages fill again from the file, so the view still reads the same bytes.
    EXPECT_EQ(std::string(text, content.size()), content) << c.begin << " " << c.end;
  }
  sys::unmap(&view);
  sys::close_file(handle);

  // Through the file: only its own view gives pages back.
  auto file = Open("r", FileRead);
  // ReleaseViewed belongs to Win32File, so the File from Open is cast to it.
  auto* mapped = static_cast<Win32File*>(file.get());
  const char* all = file->Map(0, -1);
  ASSERT_NE(all, nullptr);
  // The view starts on a page boundary, and the end all+2*page+1 rounds down to all+2*page.
  EXPECT_EQ(mapped->ReleaseViewed(all, all + page * 2 + 1), all + page * 2);
  EXPECT_EQ(std::string(all, content.size()), content);
  std::string elsewhere = content;
  // A range outside this file's view releases nothing and returns its begin.
  EXPECT_EQ(mapped->ReleaseViewed(elsewhere.data(), elsewhere.data() + elsewhere.size()), elsewhere.data());
  EXPECT_EQ(elsewhere, content);
  EXPECT_EQ(mapped->ReleaseViewed(all, all + content.size() + 1), all);  // runs past the view
  file->Unmap();
  // After Unmap there is no view, so nothing is released.
  EXPECT_EQ(mapped->ReleaseViewed(all, all + page * 2), all);
}

TEST_F(FileManagerTest, InspectsFiles) {
  Put("f", "12345");
  std::filesystem::create_directory(Path("d"));
  bool flag = false;
  int32_t number = 0;
  EXPECT_TRUE(files.Exists(Path("f").c_str(), &flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(files.Exists(Path("d").c_str(), &flag));
  EXPECT_TRUE(flag);
  // A path below a regular file counts as missing too: Exists succeeds and sets the flag false.
  for (const char* missing : {"nothing", "nothing/below", "f/below"}) {
    flag = true;
    EXPECT_TRUE(files.Exists(Path(missing).c_str(), &flag)) << missing;
    EXPECT_FALSE(flag) << missing;
  }
  EXPECT_TRUE(files.Size(Path("f").c_str(), &number));
  EXPECT_EQ(number, 5);
  // Unlike Exists, Size fails on a missing file and sets an error.
  EXPECT_FALSE(files.Size(Path("nothing").c_str(), &number));
  EXPECT_NE(files.Error().length, 0);
  EXPECT_TRUE(files.IsDirectory(Path("d").c_str(), &flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(files.IsDirectory(Path("f").c_str(), &flag));
  EXPECT_FALSE(flag);
  // IsDirectory also fails for a missing path.
  EXPECT_FALSE(files.IsDirectory(Path("nothing").c_str(), &flag));
}

TEST_F(FileManagerTest, TimeIsTheExactModificationSecond) {
  Put("f", "x");
  // Whole seconds, the epoch itself included.
  for (time_t seconds : {time_t(0), time_t(1000000000), time_t(1700000000)}) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path("f").c_str(), times, 0), 0);
    int64_t time = -1;
    EXPECT_TRUE(files.Time(Path("f").c_str(), &time));
    EXPECT_EQ(time, seconds);
  }
  struct timespec late[2] = {{1000000000, 999999999}, {1000000000, 999999999}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("f").c_str(), late, 0), 0);
  int64_t time = -1;
  EXPECT_TRUE(files.Time(Path("f").c_str(), &time));
  // The 999999999 nanoseconds are dropped, not rounded, so the second stays 1000000000.
  EXPECT_EQ(time, 1000000000);
  EXPECT_FALSE(files.Time(Path("nothing").c_str(), &time));
}

TEST_F(FileManagerTest, SizeAndTimeReadOnlyTheAttributes) {
  Put("ro", "abc");
  chmod(Path("ro").c_str(), 0444);
  if (geteuid() == 0) {
    // mkdtemp's directory belongs to root when the tests run as root; giving it to uid 65534 lets
    // the unprivileged child reach the file.
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
  }
  std::string path = Path("ro");
  int status = run_unprivileged([&] {
    Win32FileManager mine(nullptr);
    int32_t size = 0;
    int64_t time = 0;
    // The file is 0444 and the child cannot write it, yet Size and Time must succeed; return
    // values 1 and 2 name the failing step.
    if (!mine.Size(path.c_str(), &size) || size != 3) return 1;
    if (!mine.Time(path.c_str(), &time) || time == 0) return 2;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(FileManagerTest, ModesAreThePermissionBits) {
  Put("f", "");
  int32_t mode = 0;
  EXPECT_TRUE(files.Change_Mode(Path("f").c_str(), 0640));
  EXPECT_TRUE(files.Mode(Path("f").c_str(), &mode));
  EXPECT_EQ(mode, 0640);
  EXPECT_TRUE(files.Change_Mode(Path("f").c_str(), 04755));
  EXPECT_TRUE(files.Mode(Path("f").c_str(), &mode));
  // The setuid bit 04000 is reported along with the permission bits.
  EXPECT_EQ(mode, 04755);
  EXPECT_FALSE(files.Mode(Path("nothing").c_str(), &mode));
  EXPECT_FALSE(files.Change_Mode(Path("nothing").c_str(), 0644));
}

TEST_F(FileManagerTest, TouchCreatesAndStamps) {
  EXPECT_TRUE(files.TouchFile(Path("new").c_str()));
  EXPECT_TRUE(Has("new"));
  Put("old", "keep");
  struct timespec times[2] = {{1000, 0}, {1000, 0}};
  utimensat(AT_FDCWD, Path("old").c_str(), times, 0);
  // The old file's time was set to 1000; TouchFile must move it to the present, within 5 seconds,
  // and keep the content.
  EXPECT_TRUE(files.TouchFile(Path("old").c_str()));
  int64_t time = 0;
  files.Time(Path("old").c_str(), &time);
  EXPECT_GE(time, sys::now_seconds() - 5);
  EXPECT_EQ(Get("old"), "keep");
  // A missing parent directory makes TouchFile fail.
  EXPECT_FALSE(files.TouchFile(Path("no/dir").c_str()));
}

TEST_F(FileManagerTest, CopyOverwritesButNeverOntoItself) {
  Put("a", "source");
  Put("b", "a longer old target");
  EXPECT_TRUE(files.Copy(Path("a").c_str(), Path("b").c_str()));
  EXPECT_EQ(Get("b"), "source");
  EXPECT_TRUE(files.Copy(Path("a").c_str(), Path("c").c_str()));
  EXPECT_EQ(Get("c"), "source");

  // "./a" and a hard link both name the same file as "a", so the check goes by the file and not by
  // the spelled path; the source is left as it was.
  EXPECT_FALSE(files.Copy(Path("a").c_str(), Path("./a").c_str()));
  EXPECT_STREQ(files.Error().CStr(), "The source and the target are the same file");
  ASSERT_EQ(link(Path("a").c_str(), Path("hard").c_str()), 0);
  EXPECT_FALSE(files.Copy(Path("a").c_str(), Path("hard").c_str()));
  EXPECT_STREQ(files.Error().CStr(), "The source and the target are the same file");
  EXPECT_EQ(Get("a"), "source");

  // A missing source and a directory source both fail without creating the target.
  EXPECT_FALSE(files.Copy(Path("nothing").c_str(), Path("d").c_str()));
  EXPECT_FALSE(Has("d"));
  std::filesystem::create_directory(Path("dir"));
  EXPECT_FALSE(files.Copy(Path("dir").c_str(), Path("d").c_str()));
  EXPECT_FALSE(Has("d"));
}

TEST_F(FileManagerTest, RenameReplaces) {
  Put("a", "A");
  Put("b", "B");
  // The existing target b is replaced.
  EXPECT_TRUE(files.Rename(Path("a").c_str(), Path("b").c_str()));
  EXPECT_FALSE(Has("a"));
  EXPECT_EQ(Get("b"), "A");
  EXPECT_FALSE(files.Rename(Path("a").c_str(), Path("c").c_str()));
  EXPECT_NE(files.Error().length, 0);
}

TEST_F(FileManagerTest, RenameWaitsWhileDeniedUntilTheTimeOut) {
  if (geteuid() == 0) {
    // The child, running as uid 65534, must create "locked" and "target" in this directory.
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
  }
  std::string locked = Path("locked"), source = Path("locked/source"), target = Path("target");
  int status = run_unprivileged([&] {
    FileTestApplication app;
    Win32FileManager mine(&app);
    mkdir(locked.c_str(), 0755);
    std::ofstream(source) << "S";
    std::ofstream(target) << "T";
    // With locked at 0555 the source cannot be removed from it, so every rename attempt is denied.
    chmod(locked.c_str(), 0555);  // the source cannot leave its directory
    // With a 30 ms deadline the retries end in the time-out message, and the source stays where it
    // was.
    app.ExpireIn(30);
    if (mine.Rename(source.c_str(), target.c_str())) return 1;
    if (strcmp(mine.Error().CStr(), "Timed out waiting to rename the file") != 0) return 2;
    if (access(source.c_str(), F_OK) != 0) return 3;
    // A target that cannot be opened for writing is no reason to wait.
    app.ExpireIn(10000);
    app.checks = 0;
    // The rename to target+".missing" must fail without a single poll of the time-out, so checks
    // stays 0.
    if (mine.Rename(source.c_str(), (target + ".missing").c_str()) || app.checks != 0) return 4;
    // After 20 ms the thread gives the directory its write bit back. The Rename running meanwhile
    // must keep retrying until it succeeds, polling the time-out on the way, so checks ends above
    // 0.
    std::thread opener([&] {
      sys::sleep_ms(20);
      chmod(locked.c_str(), 0755);
    });
    bool moved = mine.Rename(source.c_str(), target.c_str());
    opener.join();
    // Exit codes 1 to 5 name the step that failed.
    if (!moved || app.checks == 0) return 5;
    return 0;
  });
  EXPECT_EQ(status, 0);
  // The moved source replaced the target's content.
  EXPECT_EQ(Get("target"), "S");
}

TEST_F(FileManagerTest, DeletesAndMakesDirectories) {
  EXPECT_TRUE(files.MakeDirectory(Path("d").c_str()));
  // A directory that already exists cannot be made again.
  EXPECT_FALSE(files.MakeDirectory(Path("d").c_str()));
  EXPECT_FALSE(files.MakeDirectory(Path("x/y").c_str()));  // one level only
  Put("d/f", "");
  // RemoveDirectory refuses a directory that still holds a file, and Delete refuses any directory.
  EXPECT_FALSE(files.RemoveDirectory(Path("d").c_str()));
  EXPECT_FALSE(files.Delete(Path("d").c_str()));
  EXPECT_TRUE(files.Delete(Path("d/f").c_str()));
  // A second Delete of the same file fails.
  EXPECT_FALSE(files.Delete(Path("d/f").c_str()));
  EXPECT_TRUE(files.RemoveDirectory(Path("d").c_str()));
  EXPECT_FALSE(Has("d"));
}

TEST_F(FileManagerTest, SymbolicLinksAreNotImplemented) {
  ASSERT_TRUE(files.SetDataDirectory(dir.c_str()));
  EXPECT_FALSE(files.MakeSymbolicLink(Path("a").c_str(), Path("b").c_str()));
  EXPECT_STREQ(files.Error().CStr(), "Win32FileManager::MakeSymbolicLink is not implemented");
  // The location form refuses in the same way as the path form.
  EXPECT_FALSE(files.MakeSymbolicLink(FileLocationData, "a", FileLocationData, "b"));
  EXPECT_STREQ(files.Error().CStr(), "Win32FileManager::MakeSymbolicLink is not implemented");
}

TEST_F(FileManagerTest, LocationFormsWorkBelowTheRoot) {
  ASSERT_TRUE(files.SetDataDirectory(dir.c_str()));
  bool flag = false;
  int32_t number = 0;
  EXPECT_TRUE(files.MakeDirectory(FileLocationData, "sub"));
  // "sub/../f" stays below the root and names root/f.
  std::unique_ptr<File> file(files.Open(FileLocationData, "sub/../f", FileWrite | FileCreate));
  ASSERT_TRUE(file);
  file->WriteString(String("four"));
  file.reset();
  EXPECT_EQ(Get("f"), "four");
  EXPECT_TRUE(files.Size(FileLocationData, "f", &number));
  EXPECT_EQ(number, 4);
  EXPECT_TRUE(files.Copy(FileLocationData, "f", FileLocationData, "sub/g"));
  // A rename to FileLocationTemporary "h" lands where FileLocationData finds "h", so in this setup
  // both locations resolve to the test directory.
  EXPECT_TRUE(files.Rename(FileLocationData, "sub/g", FileLocationTemporary, "h"));
  EXPECT_TRUE(files.Exists(FileLocationData, "h", &flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(files.Delete(FileLocationData, "h"));
  EXPECT_TRUE(files.RemoveDirectory(FileLocationData, "sub"));
  EXPECT_TRUE(files.TouchFile(FileLocationData, "t"));
  EXPECT_TRUE(Has("t"));
}

TEST_F(FileManagerTest, ListingIsSortedWithDots) {
  ASSERT_TRUE(files.SetDataDirectory(dir.c_str()));
  std::filesystem::create_directory(Path("empty"));
  std::filesystem::create_directory(Path("full"));
  // The expected order is by byte value: "." and ".." first, then uppercase (0x41, 0x42), then '_'
  // (0x5f), then lowercase.
  for (const char* name : {"b", "B", "a.txt", "_", "z", "A"}) Put(std::string("full/") + name, "");

  auto listing = [&](const char* path) {
    List<String> names(true);
    std::vector<std::string> out;
    if (!files.Directory_Listing(FileLocationData, path, &names)) return out;
    for (String* name = names.First(); name; name = names.Next()) out.emplace_back(name->CStr());
    return out;
  };
  EXPECT_EQ(listing("empty"), (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(listing("full"), (std::vector<std::string>{".", "..", "A", "B", "_", "a.txt", "b", "z"}));
  // A missing directory gives false, an error and no names.
  EXPECT_TRUE(listing("nothing").empty());
  EXPECT_NE(files.Error().length, 0);

  List<String> names(true);
  // An entry already in the list stays first, and the listing appends after it.
  names.Insert(new String("kept"), ListPosition::Back);
  EXPECT_TRUE(files.Directory_Listing(FileLocationData, "empty", &names));
  EXPECT_EQ(names.Count(), 3);  // appended after what was there
  EXPECT_STREQ(names.First()->CStr(), "kept");
}

TEST_F(FileManagerTest, TemporaryNamesCountInHex) {
  std::string prefix = Path("tna");
  std::vector<std::unique_ptr<File>> made;
  std::vector<std::string> names;
  // The twelve files stay open in made. Their names are the prefix, a dot and the counter in
  // lowercase hex, with 10 giving "a" and 11 giving "b".
  for (int i = 0; i < 12; ++i) {
    char* name = nullptr;
    made.emplace_back(files.MakeTemporary(prefix.c_str(), &name, FileRead | FileWrite));
    ASSERT_TRUE(made.back());
    names.emplace_back(name);
    free(name);
  }
  EXPECT_EQ(names[0], prefix + ".0");
  EXPECT_EQ(names[1], prefix + ".1");
  EXPECT_EQ(names[10], prefix + ".a");
  EXPECT_EQ(names[11], prefix + ".b");
  // A freed counter is taken again; the file is created empty and writable.
  std::filesystem::remove(Path("tna.1"));
  char* name = nullptr;
  std::unique_ptr<File> again(files.MakeTemporary(prefix.c_str(), &name, FileWrite));
  ASSERT_TRUE(again);
  // With tna.1 gone, 1 is again the lowest free counter, while 0 and 2 to b are still taken.
  EXPECT_EQ(std::string(name), prefix + ".1");
  free(name);
  EXPECT_EQ(again->WriteString(String("x")), 1);

  // A prefix in a missing directory makes no file and sets an error.
  EXPECT_EQ(files.MakeTemporary(Path("no/such/tna").c_str(), &name, FileWrite), nullptr);
  EXPECT_NE(files.Error().length, 0);
}

TEST_F(FileManagerTest, TemporaryNamesBelowARoot) {
  ASSERT_TRUE(files.SetDataDirectory(dir.c_str()));
  std::filesystem::create_directory(Path("t"));
  // t/cov.0 already exists, so the first cov name takes counter 1.
  Put("t/cov.0", "taken");
  // Directory and prefix are joined with '/' unless the directory already ends in '/' or '\\', and
  // an empty or "." directory leaves the bare prefix. The backslash case keeps "t\\x.0" as
  // spelled.
  struct Case {
    const char* directory;
    const char* prefix;
    const char* name;
  } cases[] = {
      {"t", "cov", "t/cov.1"},
      {"t/", "cov", "t/cov.2"},
      {"", "top", "top.0"},
      {".", "top", "top.1"},
      {"t\\", "x", "t\\x.0"},
  };
  std::vector<std::unique_ptr<File>> made;
  for (const Case& c : cases) {
    char* name = nullptr;
    made.emplace_back(files.MakeTemporary(FileLocationData, c.directory, c.prefix, &name, FileWrite));
    ASSERT_TRUE(made.back()) << c.directory << c.prefix;
    EXPECT_STREQ(name, c.name);
    bool exists = false;
    EXPECT_TRUE(files.Exists(FileLocationData, name, &exists));
    EXPECT_TRUE(exists) << name;
    free(name);
  }
  char* name = nullptr;
  // A prefix holding either separator is refused with its own message.
  for (const char* prefix : {"a/b", "a\\b"}) {
    EXPECT_EQ(files.MakeTemporary(FileLocationData, "t", prefix, &name, FileWrite), nullptr);
    EXPECT_STREQ(files.Error().CStr(), "Invalid temporary filename prefix");
  }
  // The prefix-only form keeps "t/./cov" as given, and the cov counter continues at 3.
  made.emplace_back(files.MakeTemporary(FileLocationData, "t/./cov", &name, FileWrite));
  ASSERT_TRUE(made.back());
  EXPECT_STREQ(name, "t/./cov.3");
  free(name);
}

// Names made below a root stay below it, and the caller's prefix with the
// counter names the file that was made, whatever the prefix ends in.
TEST_F(FileManagerTest, TemporaryNamesNeverLeaveTheRoot) {
  std::filesystem::create_directories(Path("root/t"));
  ASSERT_TRUE(files.SetDataDirectory(Path("root").c_str()));
  // The counter follows the prefix as written. So "t/.." becomes "t/...0", a new name inside t,
  // while "t/../x" resolves to root/x.0, and prefixes that climb above root are refused.
  struct Case {
    const char* prefix;
    const char* name;     // what the caller gets ("!" and the error when refused)
    const char* created;  // below the test's directory
  } cases[] = {
      {"", ".0", "root/.0"},
      {".", "..0", "root/..0"},
      {"t/", "t/.0", "root/t/.0"},
      {"t/..", "t/...0", "root/t/...0"},
      {"t/../x", "t/../x.0", "root/x.0"},
      {"..", "...0", "root/...0"},
      {"../root", "!The specified path references a path outside the configured data directory", ""},
      {"t/../../root", "!The specified path references a path outside the configured data directory", ""},
  };
  for (const Case& c : cases) {
    char* name = nullptr;
    std::unique_ptr<File> made(files.MakeTemporary(FileLocationData, c.prefix, &name, FileWrite));
    // On refusal name is not set, so only the error text is compared.
    std::string got = made ? name : std::string("!") + files.Error().CStr();
    free(made ? name : nullptr);
    EXPECT_EQ(got, c.name) << c.prefix;
    if (*c.created) {
      EXPECT_TRUE(Has(c.created)) << c.created;
    }
  }
  // No file named root.0 was made beside the root.
  EXPECT_FALSE(Has("root.0"));
}

// The root itself is a directory, not a lock: its temporary file would lie
// beside the root.
TEST_F(FileManagerTest, TheRootIsNoLock) {
  std::filesystem::create_directories(Path("root"));
  ASSERT_TRUE(files.SetDataDirectory(Path("root").c_str()));
  // Each of these paths names the root itself, and for each one Lock answers 2 and sets an error.
  for (const char* path : {"", "/", ".", "../root", "a/.."}) {
    EXPECT_EQ(files.Lock(FileLocationData, path), 2) << path;
    EXPECT_NE(files.Error().length, 0);
  }
  std::vector<std::string> beside;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) beside.push_back(entry.path().filename());
  // Only root remains in the test directory, so no lock or temporary file was made beside it.
  EXPECT_EQ(beside, std::vector<std::string>{"root"});
}

TEST_F(FileManagerTest, PathsMayUseBackslashes) {
  std::filesystem::create_directory(Path("d"));
  // dir + "\\d\\f" must reach dir/d/f, so backslashes serve as separators in both Open and Exists.
  std::string windows = dir + "\\d\\f";
  std::unique_ptr<File> file(files.Open(windows.c_str(), FileWrite | FileCreate));
  ASSERT_TRUE(file);
  file.reset();
  EXPECT_TRUE(Has("d/f"));
  bool exists = false;
  EXPECT_TRUE(files.Exists(windows.c_str(), &exists));
  EXPECT_TRUE(exists);
}

}  // namespace
