// Lock files: the lock is held while a file of the lock's name exists. It is
// taken by renaming a private temporary file onto the name without replacing;
// that rename is the only way a waiter's file ever gets the name.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "framework/Application.h"
#include "framework/platform/LockFile.h"
#include "framework/platform/Win32FileManager.h"

using lockfile::Holder;

namespace lockfile {

bool read_holder(const char* path, Holder* holder) {
  int handle = sys::open_no_follow(path);
  if (handle < 0) return false;
  char buffer[511];
  int64_t got = -1;
  if (sys::stat_handle(handle, &holder->info)) got = sys::read_file(handle, buffer, sizeof buffer);
  sys::close_file(handle);
  if (got < 0) return false;
  holder->content.assign(buffer, static_cast<size_t>(got));
  return true;
}

namespace {

// A file held open while it is compared, so that its inode number cannot
// pass to a new file meanwhile.
struct Pinned {
  explicit Pinned(const char* path) : handle(sys::open_no_follow(path)) {
    if (handle >= 0 && !sys::stat_handle(handle, &info)) Close();
  }
  ~Pinned() { Close(); }
  void Close() {
    if (handle >= 0) sys::close_file(handle);
    handle = -1;
  }
  bool Is(const Pinned& other) const {
    return handle >= 0 && other.handle >= 0 && sys::same_file(info, other.info);
  }
  // The file that was judged: same file, same stamp, same content.
  bool IsJudged(const Holder& judged) const {
    char buffer[511];
    int64_t got = handle >= 0 && sys::same_file(info, judged.info) && info.modified == judged.info.modified
                      ? sys::read_file(handle, buffer, sizeof buffer)
                      : -1;
    return got >= 0 && judged.content.compare(0, std::string::npos, buffer, size_t(got)) == 0;
  }
  int handle;
  sys::FileInfo info;
};

}  // namespace

Broken set_aside(const char* path, const std::string& aside, const Holder& judged) {
  Pinned suspect(path);
  if (!suspect.IsJudged(judged)) return Broken::Retry;  // gone, or taken since it was judged
  sys::delete_file(aside.c_str());  // ours alone: left by a run that died here
  if (!sys::move_file_no_replace(path, aside.c_str()))
    return errno == ENOENT ? Broken::Retry : Broken::Wait;
  if (Pinned(aside.c_str()).Is(suspect)) {
    sys::delete_file(aside.c_str());
    return Broken::Retry;
  }
  // Its holder released it and another took the name in between: the file goes
  // back. When yet another took the free name meanwhile, it is no lock any more.
  if (!sys::move_file_no_replace(aside.c_str(), path)) sys::delete_file(aside.c_str());
  return Broken::Retry;
}

}  // namespace lockfile

namespace {

enum class Verdict { Retry, Wait, Break, Deadlock };

uint32_t leading_number(const char* text, const char* end) {
  uint64_t value = 0;
  for (; text < end && *text >= '0' && *text <= '9'; ++text)
    value = std::min<uint64_t>(value * 10 + uint64_t(*text - '0'), UINT32_MAX);
  return static_cast<uint32_t>(value);
}

// The content is "process!thread:host".
Verdict judge(const Holder& holder, const char* host, int32_t stale_seconds) {
  const char* text = holder.content.data();
  const char* end = text + holder.content.size();
  const char* colon = static_cast<const char*>(memchr(text, ':', holder.content.size()));
  const char* head_end = colon ? colon : end;
  const char* bang = static_cast<const char*>(memchr(text, '!', size_t(head_end - text)));
  uint32_t process = leading_number(text, bang ? bang : head_end);
  uint32_t thread = bang ? leading_number(bang + 1, head_end) : 0;
  size_t host_length = strlen(host);
  if (process != 0 && colon && size_t(end - colon - 1) == host_length &&
      memcmp(colon + 1, host, host_length) == 0) {
    if (process == sys::process_id() && (thread == 0 || thread == sys::thread_id()))
      return Verdict::Deadlock;
    return sys::process_exists(process) ? Verdict::Wait : Verdict::Break;
  }
  if (stale_seconds <= 0) return Verdict::Wait;
  // A file stamped ahead of this clock is new, not ancient.
  int64_t age = std::max<int64_t>(sys::now_seconds() - holder.info.modified, 0);
  return age >= stale_seconds ? Verdict::Break : Verdict::Wait;
}

// One waiter at a time breaks a lock: it holds the guard file, made with an
// exclusive create, while it sets the suspect aside. A guard whose maker is
// gone (or that is stale by age) is deleted.
lockfile::Broken break_lock(const char* path, const std::string& aside, const Holder& judged,
                            const std::string& content, const char* host, int32_t stale_seconds) {
  std::string guard = std::string(path) + ".break";
  int handle = sys::open_file(guard.c_str(), sys::AccessWrite, sys::Disposition::CreateNew);
  if (handle < 0) {
    Holder maker;
    if (errno != EEXIST || !lockfile::read_holder(guard.c_str(), &maker))
      return errno == ENOENT ? lockfile::Broken::Retry : lockfile::Broken::Wait;
    if (judge(maker, host, stale_seconds) == Verdict::Wait) return lockfile::Broken::Wait;
    sys::delete_file(guard.c_str());
    return lockfile::Broken::Retry;
  }
  bool written = sys::write_file(handle, content.data(), content.size()) >= 0;
  sys::close_file(handle);
  lockfile::Broken result = written ? lockfile::set_aside(path, aside, judged) : lockfile::Broken::Wait;
  sys::delete_file(guard.c_str());
  return result;
}

}  // namespace

int32_t Win32FileManager::Lock(const char* path) {
  if (!ReserveHandles(1)) return 2;
  const char* host = application ? application->GetLockHostName() : "";
  int32_t stale_seconds = application ? application->StaleLockSeconds() : 0;
  std::string process = std::to_string(sys::process_id()), thread = std::to_string(sys::thread_id());
  std::string temporary = std::string(path) + "." + host + "." + process + "." + thread;
  std::string content = process + "!" + thread + ":" + host;

  auto give_up = [&](int32_t result, const char* message) {
    sys::delete_file(temporary.c_str());
    if (message) SetError(String(message));
    return result;
  };
  // Our lock file under its temporary name: 0 when made, else 2.
  auto make_ours = [&]() -> int32_t {
    int handle = sys::open_file(temporary.c_str(), sys::AccessRead | sys::AccessWrite,
                                sys::Disposition::CreateNew);
    if (handle < 0) {
      // A leftover of an earlier run with these ids is not ours to delete.
      bool leftover = errno == EEXIST;
      Fail();
      if (!leftover) sys::delete_file(temporary.c_str());
      return 2;
    }
    bool written = sys::write_file(handle, content.data(), content.size()) >= 0 || Fail();
    sys::close_file(handle);
    return written ? 0 : give_up(2, nullptr);
  };
  if (int32_t failed = make_ours()) return failed;
  if (TimedOut()) return give_up(1, "Timed out waiting for lock");

  std::string aside = temporary + ".stale";
  for (;;) {
    // Stamped at each attempt: a lock taken after a long wait is fresh, not
    // stale in the eyes of waiters elsewhere.
    sys::touch_path(temporary.c_str());
    if (sys::move_file_no_replace(temporary.c_str(), path)) return 0;
    bool exists = errno == EEXIST;
    Holder holder;
    Verdict verdict = Verdict::Wait;
    if (lockfile::read_holder(path, &holder)) verdict = judge(holder, host, stale_seconds);
    // Gone since the rename saw it: try again at once.
    else if (errno == ENOENT && exists) verdict = Verdict::Retry;
    if (verdict == Verdict::Deadlock) return give_up(2, "Possible deadlock detected");
    // A lock that cannot be broken (a directory that keeps others' files) is waited for.
    if (verdict == Verdict::Break &&
        break_lock(path, aside, holder, content, host, stale_seconds) == lockfile::Broken::Wait)
      verdict = Verdict::Wait;
    if (verdict == Verdict::Wait) Pause();
    if (TimedOut()) return give_up(1, "Timed out waiting for lock");
  }
}
