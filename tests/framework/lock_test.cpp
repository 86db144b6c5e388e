// Lock files contended for by real processes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "framework/platform/LockFile.h"
#include "framework/platform/Win32FileManager.h"
#include "tests/framework/file_application.h"
#include "tests/framework/file_fixture.h"

namespace {

std::string own_content(const std::string& host) {
  return std::to_string(sys::process_id()) + "!" + std::to_string(sys::thread_id()) + ":" + host;
}

// A child process that runs body; its exit status is the result.
pid_t spawn(const std::function<int()>& body) {
  pid_t child = fork();
  if (child == 0) _exit(body());
  return child;
}

int wait_for(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

class LockTest : public TempDirTest {
protected:
  // The lock file with the given content, last written seconds_ago.
  void Plant(const std::string& content, int64_t seconds_ago) {
    Put("lock", content);
    time_t stamp = static_cast<time_t>(sys::now_seconds() - seconds_ago);
    struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
    utimensat(AT_FDCWD, Path("lock").c_str(), times, 0);
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  void SetUp() override {
    TempDirTest::SetUp();
    lock = Path("lock");
  }

  FileTestApplication app;
  Win32FileManager files{&app};
  std::string lock;
};

TEST_F(LockTest, TakesAFreeLock) {
  EXPECT_EQ(files.Lock(lock.c_str()), 0);
  EXPECT_EQ(Get("lock"), own_content("testhost"));
  EXPECT_EQ(Entries(), std::vector<std::string>{"lock"});  // no temporary file left
  EXPECT_TRUE(files.Delete(lock.c_str()));
  EXPECT_EQ(files.Lock(lock.c_str()), 0);
}

TEST_F(LockTest, TakesALockBelowARoot) {
  ASSERT_TRUE(files.SetDataDirectory(dir.c_str()));
  EXPECT_EQ(files.Lock(FileLocationData, "sub/../lock"), 0);
  EXPECT_EQ(Get("lock"), own_content("testhost"));
}

TEST_F(LockTest, ReportsItsOwnLockAsDeadlock) {
  std::string ours = std::to_string(sys::process_id());
  for (const std::string& content : {own_content("testhost"), ours + ":testhost", ours + "!0:testhost"}) {
    Plant(content, 0);
    EXPECT_EQ(files.Lock(lock.c_str()), 2) << content;
    EXPECT_STREQ(files.Error().CStr(), "Possible deadlock detected");
    EXPECT_EQ(Get("lock"), content);
    EXPECT_EQ(Entries(), std::vector<std::string>{"lock"});
  }
}

TEST_F(LockTest, WaitsForLiveHolders) {
  struct Case {
    std::string content;
    int64_t seconds_ago;
    int32_t stale_seconds;
  } cases[] = {
      {std::to_string(sys::process_id()) + "!1:testhost", 600, 60},  // this process, another thread
      {"abc", 0, 60},                                // too young to be stale
      {"4242!17:otherhost", 600, 0},                 // stale age 0: never stale
      {"4242!17:otherhost", -100000, 60},            // stamped ahead of this clock: age 0
      {own_content("otherhost"), 0, 60},             // our numbers, another host
  };
  for (const Case& c : cases) {
    Plant(c.content, c.seconds_ago);
    app.stale_seconds = c.stale_seconds;
    app.ExpireIn(60);
    EXPECT_EQ(files.Lock(lock.c_str()), 1) << c.content;
    EXPECT_STREQ(files.Error().CStr(), "Timed out waiting for lock");
    EXPECT_EQ(Get("lock"), c.content);
    EXPECT_EQ(Entries(), std::vector<std::string>{"lock"});
  }
}

TEST_F(LockTest, BreaksStaleLocks) {
  const char* contents[] = {"abc", "4242!17:otherhost", "0!0:testhost", ":testhost", "", "7!x"};
  for (const char* content : contents) {
    Plant(content, 120);
    app.ExpireIn(5000);
    EXPECT_EQ(files.Lock(lock.c_str()), 0) << content;
    EXPECT_EQ(Get("lock"), own_content("testhost"));
    EXPECT_EQ(Entries(), std::vector<std::string>{"lock"});
  }
}

TEST_F(LockTest, GivesUpAtOnceWhenAlreadyTimedOut) {
  app.ExpireIn(0);
  EXPECT_EQ(files.Lock(lock.c_str()), 1);
  EXPECT_STREQ(files.Error().CStr(), "Timed out waiting for lock");
  EXPECT_TRUE(Entries().empty());
}

TEST_F(LockTest, LeavesALeftoverTemporaryFileAlone) {
  std::string leftover = "lock.testhost." + std::to_string(sys::process_id()) + "." +
                         std::to_string(sys::thread_id());
  Put(leftover, "earlier");
  EXPECT_EQ(files.Lock(lock.c_str()), 2);
  EXPECT_NE(files.Error().length, 0);
  EXPECT_EQ(Get(leftover), "earlier");
  EXPECT_FALSE(Has("lock"));
}

TEST_F(LockTest, FailsInAMissingDirectory) {
  EXPECT_EQ(files.Lock(Path("no/lock").c_str()), 2);
  EXPECT_NE(files.Error().length, 0);
}

TEST_F(LockTest, NeverSpinsBetweenAttempts) {
  PauseConfiguration zero(0), negative(-5);
  for (Configuration* configuration : {static_cast<Configuration*>(nullptr),
                                       static_cast<Configuration*>(&zero),
                                       static_cast<Configuration*>(&negative)}) {
    app.configuration = configuration;
    app.checks = 0;
    Plant("4242!17:otherhost", 0);
    auto start = std::chrono::steady_clock::now();
    app.ExpireIn(30);
    EXPECT_EQ(files.Lock(lock.c_str()), 1);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(app.checks, elapsed + 2);  // at least a millisecond between attempts
  }
}

// In a sticky directory a stale lock of another user cannot be moved away:
// the waiter waits for it like for a live holder instead of spinning.
TEST_F(LockTest, WaitsForAStaleLockItCannotBreak) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a file of another user";
  ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
  std::filesystem::create_directory(Path("sticky"));
  ASSERT_EQ(chmod(Path("sticky").c_str(), 01777), 0);
  lock = Path("sticky/lock");
  for (const std::string& content : {std::string("abc"), std::string("999999999!1:testhost")}) {
    Put("sticky/lock", content);
    struct timespec old[2] = {{sys::now_seconds() - 120, 0}, {sys::now_seconds() - 120, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, lock.c_str(), old, 0), 0);
    int status = run_unprivileged([&] {
      FileTestApplication mine;
      Win32FileManager theirs(&mine);
      auto start = std::chrono::steady_clock::now();
      mine.ExpireIn(30);
      if (theirs.Lock(lock.c_str()) != 1) return 1;
      auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - start).count();
      return mine.checks <= elapsed + 2 ? 0 : 2;
    });
    EXPECT_EQ(status, 0) << content;
    EXPECT_EQ(Get("sticky/lock"), content);
  }
}

TEST_F(LockTest, AnotherProcessHoldsUntilItDeletes) {
  int to_child[2], to_parent[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(to_parent), 0);
  pid_t child = spawn([&] {
    FileTestApplication mine;
    mine.ExpireIn(10000);
    Win32FileManager theirs(&mine);
    char byte = theirs.Lock(lock.c_str()) == 0 ? 'L' : 'E';
    if (write(to_parent[1], &byte, 1) != 1 || read(to_child[0], &byte, 1) != 1) return 1;
    sys::sleep_ms(30);
    return theirs.Delete(lock.c_str()) ? 0 : 2;
  });
  char byte = 0;
  ASSERT_EQ(read(to_parent[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'L');
  std::string held = Get("lock");
  EXPECT_NE(held, own_content("testhost"));

  app.ExpireIn(60);
  EXPECT_EQ(files.Lock(lock.c_str()), 1);
  EXPECT_EQ(Get("lock"), held);

  struct timespec asked;
  clock_gettime(CLOCK_REALTIME, &asked);
  ASSERT_EQ(write(to_child[1], "r", 1), 1);
  app.ExpireIn(10000);
  EXPECT_EQ(files.Lock(lock.c_str()), 0);
  EXPECT_EQ(Get("lock"), own_content("testhost"));
  EXPECT_EQ(wait_for(child), 0);
  // Stamped when taken, not when the wait began: a long wait must not make a
  // fresh lock look stale to waiters elsewhere.
  struct stat taken;
  ASSERT_EQ(stat(lock.c_str(), &taken), 0);
  int64_t waited_ns = (taken.st_mtim.tv_sec - asked.tv_sec) * 1000000000LL + (taken.st_mtim.tv_nsec - asked.tv_nsec);
  EXPECT_GE(waited_ns, 15000000);  // the holder lets go 30 ms after it is asked
  for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) close(fd);
}

TEST_F(LockTest, BreaksTheLockOfADeadProcessAtOnce) {
  pid_t child = spawn([&] {
    FileTestApplication mine;
    mine.ExpireIn(10000);
    Win32FileManager theirs(&mine);
    return theirs.Lock(lock.c_str());  // and ends without deleting it
  });
  ASSERT_EQ(wait_for(child), 0);
  EXPECT_EQ(Get("lock"), std::to_string(child) + "!" + std::to_string(child) + ":testhost");
  app.stale_seconds = 0;  // only the dead holder can free it
  app.ExpireIn(10000);
  EXPECT_EQ(files.Lock(lock.c_str()), 0);
  EXPECT_EQ(Get("lock"), own_content("testhost"));
  EXPECT_EQ(Entries(), std::vector<std::string>{"lock"});
}

TEST_F(LockTest, SetsAsideOnlyTheFileItJudged) {
  using lockfile::Broken;
  lockfile::Holder judged;
  std::string aside = Path("aside");
  Plant("abc", 120);
  ASSERT_TRUE(lockfile::read_holder(lock.c_str(), &judged));
  EXPECT_EQ(judged.content, "abc");
  Put("aside", "left by a run that died");
  EXPECT_EQ(lockfile::set_aside(lock.c_str(), aside, judged), Broken::Retry);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(lockfile::set_aside(lock.c_str(), aside, judged), Broken::Retry);
  EXPECT_TRUE(Entries().empty());  // already gone: nothing to do

  // Another waiter broke it and took the lock in the meantime: once with new
  // content, once with the same content in another file.
  for (const char* taken : {"999!1:testhost", "abc"}) {
    Plant("abc", 120);
    ASSERT_TRUE(lockfile::read_holder(lock.c_str(), &judged));
    Put("new", taken);
    std::filesystem::rename(Path("new"), lock);
    EXPECT_EQ(lockfile::set_aside(lock.c_str(), aside, judged), Broken::Retry);
    EXPECT_EQ(Get("lock"), taken);
    EXPECT_EQ(Entries(), std::vector<std::string>{"lock"});
  }
}

// Processes that each take the lock, check that nobody else holds it, and
// count in a shared file. Returns the number of failures seen.
// With abandoned set, a dead process takes the lock after each holder (when
// no waiter was quicker), so that the next taker has to break it.
int contend(const std::string& dir, int rounds, int hold_ms, const std::string& abandoned = "") {
  FileTestApplication mine;
  mine.ExpireIn(20000);
  Win32FileManager files(&mine);
  std::string lock = dir + "/lock", owner = dir + "/owner", counter = dir + "/counter";
  int failures = 0;
  for (int round = 0; round < rounds; ++round) {
    if (files.Lock(lock.c_str()) != 0) return 50;
    int marker = open(owner.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    if (marker < 0) ++failures;  // two holders at once
    else close(marker);
    std::ifstream in(counter);
    int count = 0;
    in >> count;
    in.close();
    sys::sleep_ms(hold_ms);
    std::ofstream(counter, std::ios::trunc) << count + 1;
    if (marker >= 0) unlink(owner.c_str());
    if (!files.Delete(lock.c_str())) return 60;
    if (abandoned.empty()) continue;
    // A process that takes the free lock as this one lets go, and dies.
    std::string left = dir + "/left." + std::to_string(getpid());
    std::ofstream(left, std::ios::trunc) << abandoned;
    if (!sys::move_file_no_replace(left.c_str(), lock.c_str())) unlink(left.c_str());
  }
  return failures;
}

TEST_F(LockTest, ProcessesTakeTurns) {
  const int processes = 4, rounds = 15;
  std::vector<pid_t> children;
  for (int i = 0; i < processes; ++i) children.push_back(spawn([&] { return contend(dir, rounds, 1); }));
  for (pid_t child : children) EXPECT_EQ(wait_for(child), 0);
  EXPECT_EQ(Get("counter"), std::to_string(processes * rounds));
  EXPECT_FALSE(Has("lock"));
}

TEST_F(LockTest, WaitersBreakAStaleLockOnlyOnce) {
  const int processes = 6;
  for (int attempt = 0; attempt < 5; ++attempt) {
    Plant("abc", 120);
    std::filesystem::remove(Path("counter"));
    std::vector<pid_t> children;
    for (int i = 0; i < processes; ++i)
      children.push_back(spawn([&] { return contend(dir, 1, 5); }));
    for (pid_t child : children) EXPECT_EQ(wait_for(child), 0);
    EXPECT_EQ(Get("counter"), std::to_string(processes));
    EXPECT_EQ(Entries(), std::vector<std::string>{"counter"});
  }
}

// Every take breaks a dead holder's lock while the others wait on it: the
// break step must never leave two holders, nor a waiter with a deadlock.
TEST_F(LockTest, DeadHoldersNeverLeaveTwoHolders) {
  pid_t dead = spawn([] { return 0; });
  ASSERT_EQ(wait_for(dead), 0);
  std::string abandoned = std::to_string(dead) + "!1:testhost";
  Plant(abandoned, 0);
  const int processes = 5, rounds = 40;
  std::vector<pid_t> children;
  for (int i = 0; i < processes; ++i)
    children.push_back(spawn([&] { return contend(dir, rounds, 0, abandoned); }));
  for (pid_t child : children) EXPECT_EQ(wait_for(child), 0);
  EXPECT_EQ(Get("counter"), std::to_string(processes * rounds));
  std::vector<std::string> left = Entries();
  left.erase(std::remove(left.begin(), left.end(), "lock"), left.end());
  EXPECT_EQ(left, std::vector<std::string>{"counter"});
}

}  // namespace
