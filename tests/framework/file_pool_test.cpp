// The handle pool under a small cap.
#include <fcntl.h>

#include <memory>
#include <vector>

#include "framework/platform/Win32FileManager.h"
#include "tests/framework/file_fixture.h"

namespace {

// Shows the pool's lists, front first.
class PoolManager : public Win32FileManager {
public:
  PoolManager() : Win32FileManager(nullptr) {}
  std::vector<File*> Active() { return Items(active); }
  std::vector<File*> Inactive() { return Items(inactive); }

private:
  // The walk uses the list's own cursor, calling First and then Next until it returns null, so
  // items come out front first.
  static std::vector<File*> Items(List<File>& list) {
    std::vector<File*> items;
    for (File* file = list.First(); file; file = list.Next()) items.push_back(file);
    return items;
  }
};

using Files = std::vector<File*>;

class FilePoolTest : public TempDirTest {
protected:
  // Every opened file goes into owned, so each one is deleted by the fixture even when a test
  // fails partway.
  File* Open(const std::string& name, int32_t flags = FileRead | FileWrite | FileCreate) {
    File* file = files.Open(Path(name).c_str(), flags);
    EXPECT_NE(file, nullptr) << name;
    owned.emplace_back(file);
    return file;
  }

  void TearDown() override {
    owned.clear();  // files go before their manager
    TempDirTest::TearDown();
  }

  PoolManager files;
  std::vector<std::unique_ptr<File>> owned;
};

// A new open goes to the active front. When the cap of 2 is exceeded, the back entry, which is the
// oldest activation, is closed and moved to inactive. The saved position survives eviction: a was
// at 4, so reading 3 bytes after reopening gives "456" and Tell reports 7.
TEST_F(FilePoolTest, EvictsTheOldestActivationAndReopensAtItsPosition) {
  files.SetMaxHandles(2);
  File* a = Open("a");
  a->WriteString(String("0123456789"));
  a->Seek(4);
  File* b = Open("b");
  EXPECT_EQ(files.Active(), (Files{b, a}));
  File* c = Open("c");
  EXPECT_EQ(files.Active(), (Files{c, b}));
  EXPECT_EQ(files.Inactive(), (Files{a}));

  // Using b does not reorder it: reopening a evicts b, the oldest activation.
  char buffer[3] = {};
  b->Read(buffer, 1);
  EXPECT_EQ(a->Read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "456");
  EXPECT_EQ(files.Active(), (Files{a, c}));
  EXPECT_EQ(files.Inactive(), (Files{b}));
  EXPECT_EQ(a->Tell(), 7);
}

// With a cap of 1, each write reopens its file and evicts the other. Lengths of 3 and 6 show that
// every write continued at the saved position. Clearing owned closes both files before Get reads
// them back.
TEST_F(FilePoolTest, ReopenedFilesKeepWorking) {
  files.SetMaxHandles(1);
  File* a = Open("a");
  File* b = Open("b");
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(a->WriteString(String("a")), 1);
    EXPECT_EQ(b->WriteString(String("bb")), 2);
  }
  EXPECT_EQ(a->Length(), 3);
  EXPECT_EQ(b->Length(), 6);
  EXPECT_EQ(files.Active(), (Files{b}));
  owned.clear();
  EXPECT_EQ(Get("a"), "aaa");
  EXPECT_EQ(Get("b"), "bbbbbb");
}

// A reservation larger than the cap fails and closes nothing. A reservation equal to the cap
// deactivates every pooled file.
TEST_F(FilePoolTest, RefusesAReservationAboveTheCap) {
  files.SetMaxHandles(2);
  File* a = Open("a");
  File* b = Open("b");
  EXPECT_FALSE(files.ReserveHandles(3));
  EXPECT_STREQ(files.Error().CStr(),
               "Simultaneous request for 3 file handles exceeds the maximum number of simultaneous "
               "file handles.");
  EXPECT_EQ(files.Active(), (Files{b, a}));  // nothing closed
  EXPECT_TRUE(files.ReserveHandles(2));
  EXPECT_EQ(files.Inactive(), (Files{b, a}));
}

// Without SetMaxHandles there is no cap, so any reservation succeeds and nothing is deactivated.
TEST_F(FilePoolTest, NoCapNeverDeactivates) {
  for (int i = 0; i < 20; ++i) Open("f" + std::to_string(i));
  EXPECT_TRUE(files.ReserveHandles(1000));
  EXPECT_EQ(files.Active().size(), 20u);
  EXPECT_TRUE(files.Inactive().empty());
}

// An unpooled file is in neither list and does not count toward the cap. Deactivate just returns
// false, while Activate also sets an error.
TEST_F(FilePoolTest, UnpooledFilesStayOpen) {
  files.SetMaxHandles(1);
  File* outside = Open("outside", FileRead | FileWrite | FileCreate | FileUnpooled);
  File* a = Open("a");
  Open("b");
  EXPECT_EQ(files.Inactive(), (Files{a}));
  EXPECT_FALSE(files.Deactivate(outside));
  EXPECT_FALSE(files.Activate(outside));
  EXPECT_STREQ(files.Error().CStr(), "Activation request for invalid or non-active file");
  EXPECT_EQ(outside->WriteString(String("still open")), 10);
}

// Deactivating an inactive file returns false without an error. Activating an active file succeeds
// again.
TEST_F(FilePoolTest, DeactivateAndActivateByHand) {
  File* a = Open("a");
  EXPECT_TRUE(files.Deactivate(a));
  EXPECT_FALSE(files.Deactivate(a));  // not active: no error
  EXPECT_EQ(files.Inactive(), (Files{a}));
  EXPECT_TRUE(files.Activate(a));
  EXPECT_TRUE(files.Activate(a));  // already active: moved to the front
  EXPECT_EQ(files.Active(), (Files{a}));
}

// Deleting a file removes it from whichever list holds it. A reservation of 1 with c and b active
// then evicts b, the older activation.
TEST_F(FilePoolTest, DeletedFilesLeaveThePool) {
  files.SetMaxHandles(2);
  File* a = Open("a");
  File* b = Open("b");
  File* c = Open("c");
  EXPECT_EQ(files.Inactive(), (Files{a}));
  owned.erase(owned.begin());  // deletes a, which the pool had closed
  EXPECT_TRUE(files.Inactive().empty());
  EXPECT_TRUE(files.ReserveHandles(1));
  EXPECT_EQ(files.Active(), (Files{c}));
  EXPECT_EQ(files.Inactive(), (Files{b}));
  owned.erase(owned.begin());  // b
  EXPECT_TRUE(files.Inactive().empty());
}

// Lowering the cap closes nothing at once. The next Open reserves a handle and evicts down to the
// cap, leaving a, b and c inactive. Writing to c then reactivates it and evicts d.
TEST_F(FilePoolTest, LoweringTheCapWaitsForTheNextReservation) {
  Open("a");
  Open("b");
  File* c = Open("c");
  files.SetMaxHandles(1);
  EXPECT_EQ(files.Active().size(), 3u);
  Open("d");
  EXPECT_EQ(files.Inactive().size(), 3u);
  EXPECT_EQ(c->WriteString(String("c")), 1);
  EXPECT_EQ(files.Active(), (Files{c}));
}

// A locked file stays active even over the cap, and eviction skips it to take b.
TEST_F(FilePoolTest, LockedFilesAreNeverEvicted) {
  files.SetMaxHandles(1);
  File* locked = Open("locked");
  ASSERT_TRUE(locked->Lock(1, 0, 10));
  File* b = Open("b");
  EXPECT_EQ(files.Active(), (Files{b, locked}));  // over the cap rather than drop the lock
  EXPECT_FALSE(files.Deactivate(locked));
  File* c = Open("c");
  EXPECT_EQ(files.Active(), (Files{c, locked}));
  EXPECT_EQ(files.Inactive(), (Files{b}));

  // Another open file description sees the lock held all along.
  int probe = sys::open_file(Path("locked").c_str(), sys::AccessRead | sys::AccessWrite,
                             sys::Disposition::OpenExisting);
  // F_OFD_GETLK reports a conflicting lock held through another open file description. Seeing
  // F_WRLCK here shows the lock taken through the pool is still held.
  struct flock query = {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  query.l_len = 10;
  ASSERT_EQ(fcntl(probe, F_OFD_GETLK, &query), 0) << strerror(errno);
  EXPECT_EQ(query.l_type, F_WRLCK);

  // Releasing part of the range keeps the file in; releasing the rest lets it go.
  EXPECT_TRUE(locked->Release(0, 4));
  EXPECT_FALSE(files.Deactivate(locked));
  // Once the whole range is released, the next Open can evict the formerly locked file. The probe
  // then finds no lock, because closing the handle drops it.
  EXPECT_TRUE(locked->Release(4, 6));
  Open("d");
  EXPECT_EQ(files.Active().size(), 1u);
  query = {};
  query.l_type = F_WRLCK;
  query.l_len = 10;
  ASSERT_EQ(fcntl(probe, F_OFD_GETLK, &query), 0);
  EXPECT_EQ(query.l_type, F_UNLCK);
  sys::close_file(probe);
}

// Reopening checks that the path still names the same file. A replacement makes the read fail with
// the error set on both the file and the manager, and the file stays inactive. After the original
// is restored, the next use reopens it normally.
TEST_F(FilePoolTest, AReplacedFileIsNotReopened) {
  files.SetMaxHandles(1);
  File* a = Open("a");
  a->WriteString(String("original"));
  Open("b");
  ASSERT_EQ(files.Inactive(), (Files{a}));
  std::filesystem::rename(Path("a"), Path("a.old"));
  Put("a", "impostor");
  char buffer[8];
  EXPECT_EQ(a->Read(buffer, 8), -1);
  EXPECT_STREQ(a->Error().CStr(), "The file was replaced while its handle was closed");
  EXPECT_STREQ(files.Error().CStr(), "The file was replaced while its handle was closed");
  EXPECT_EQ(files.Inactive().back(), a);  // a later use tries again

  std::filesystem::rename(Path("a.old"), Path("a"));
  EXPECT_EQ(a->Seek(0), 0);
  EXPECT_EQ(a->Read(buffer, 8), 8);
  EXPECT_EQ(std::string(buffer, 8), "original");
}

// Tell needs an open handle, so a removed file fails to reopen. The file and the manager then
// carry the same error.
TEST_F(FilePoolTest, AMissingFileFailsToReopen) {
  files.SetMaxHandles(1);
  File* a = Open("a");
  Open("b");
  std::filesystem::remove(Path("a"));
  EXPECT_EQ(a->Tell(), -1);
  EXPECT_NE(a->Error().length, 0);
  EXPECT_STREQ(a->Error().CStr(), files.Error().CStr());
  EXPECT_EQ(files.Inactive().back(), a);
}

// Closing the evicted handle leaves the mapped view readable.
TEST_F(FilePoolTest, MappedViewsOutliveTheHandle) {
  files.SetMaxHandles(1);
  Put("m", "mapped bytes");
  File* m = Open("m", FileRead);
  const char* view = m->Map(0, -1);
  ASSERT_NE(view, nullptr);
  Open("b");
  EXPECT_EQ(files.Inactive(), (Files{m}));
  EXPECT_EQ(std::string(view, 12), "mapped bytes");
}

// Each name that MakeTemporary returns is freed here with free. A pooled temporary file joins the
// pool like an opened one, so creating the unpooled second one still evicted it. Because the
// unpooled file does not count, t can be reactivated by its write and stay active.
TEST_F(FilePoolTest, TemporaryFilesJoinThePool) {
  files.SetMaxHandles(1);
  char* name = nullptr;
  File* t = files.MakeTemporary(Path("tna").c_str(), &name, FileRead | FileWrite);
  ASSERT_NE(t, nullptr);
  owned.emplace_back(t);
  free(name);
  File* unpooled = files.MakeTemporary(Path("tna").c_str(), &name, FileWrite | FileUnpooled);
  owned.emplace_back(unpooled);
  free(name);
  EXPECT_TRUE(files.Active().empty());  // making the second one closed the first
  EXPECT_EQ(files.Inactive(), (Files{t}));
  EXPECT_EQ(t->WriteString(String("t")), 1);
  EXPECT_EQ(unpooled->WriteString(String("u")), 1);
  EXPECT_EQ(files.Active(), (Files{t}));
}

}  // namespace
