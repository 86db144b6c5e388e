/*
 * Wraps a descriptor opened by Win32FileManager as a File: reads, writes, seeks, byte-range locks
 * and one memory-mapped view, with each failure set as the manager's system error text. The
 * reading, writing, seeking, length and locking methods call EnsureActive first, which asks the
 * manager to activate a file whose handle is closed. Deactivate closes the handle and saves the
 * position unless ranges are locked; Reactivate reopens by name, checks the identity recorded at
 * construction and restores that position. locked mirrors the held ranges so that Deactivate can
 * tell.
 */
#include <cerrno>
#include <climits>

#include "framework/platform/Win32FileManager.h"

Win32File::Win32File(FileManager* manager, const char* name, int handle, int32_t access)
    : File(manager, name), handle(handle), access(access) {
  // The identity lets Reactivate refuse a file that was replaced under the same name.
  sys::stat_handle(handle, &identity);
}

Win32File::~Win32File() {
  // The view is unmapped before the descriptor is closed.
  Unmap();
  if (handle >= 0) sys::close_file(handle);
}

bool Win32File::Fail() {
  SetError(static_cast<Win32FileManager*>(manager)->SystemErrorText());
  return false;
}

int32_t Win32File::FailCount() {
  Fail();
  return -1;
}

// Positions and sizes travel as 32-bit values.
int32_t Win32File::Position(int64_t position) {
  // The errno of the failing call supplies the text; a value past INT32_MAX fails with EOVERFLOW,
  // so a 3000000000-byte file makes Length return -1.
  if (position < 0) return FailCount();
  if (position > INT32_MAX) {
    errno = EOVERFLOW;
    return FailCount();
  }
  return static_cast<int32_t>(position);
}

bool Win32File::EnsureActive() {
  if (handle >= 0 || manager->Activate(this)) return true;
  SetError(manager->Error());
  return false;
}

bool Win32File::OwnerID(int32_t*) {
  SetError(String("Win32File::OwnerID is not implemented"));
  return false;
}

bool Win32File::GroupID(int32_t*) {
  SetError(String("Win32File::GroupID is not implemented"));
  return false;
}

int32_t Win32File::Read(void* buffer, int32_t length) {
  if (!EnsureActive()) return -1;
  // A negative length sets EINVAL and is passed on as -1, so Position reports it like a failed
  // read.
  if (length < 0) errno = EINVAL;
  return Position(length < 0 ? -1 : sys::read_file(handle, buffer, static_cast<size_t>(length)));
}

int32_t Win32File::Write(const void* buffer, int32_t length) {
  if (!EnsureActive()) return -1;
  if (length < 0) errno = EINVAL;
  return Position(length < 0 ? -1 : sys::write_file(handle, buffer, static_cast<size_t>(length)));
}

int32_t Win32File::Seek(int32_t position) {
  if (!EnsureActive()) return -1;
  if (position < 0) errno = EINVAL;
  return Position(position < 0 ? -1 : sys::seek_file(handle, position));
}

int32_t Win32File::Tell() {
  if (!EnsureActive()) return -1;
  return Position(sys::tell_file(handle));
}

int32_t Win32File::Length() {
  sys::FileInfo info;
  if (!EnsureActive()) return -1;
  return Position(sys::stat_handle(handle, &info) ? info.size : -1);
}

bool Win32File::IsDirectory(bool* directory) {
  sys::FileInfo info;
  if (!EnsureActive()) return false;
  if (!sys::stat_handle(handle, &info)) return Fail();
  *directory = info.directory;
  return true;
}

// 1 when the range has bytes for the system, 0 when it is empty, -1 on failure.
// An empty range locks nothing; the system would read it as "to the end".
int Win32File::CheckRange(int32_t offset, int32_t length) {
  if (!EnsureActive()) return -1;
  if (offset < 0 || length < 0) {
    errno = EINVAL;
    return FailCount();
  }
  return length > 0;
}

bool Win32File::Lock(int32_t mode, int32_t offset, int32_t length) {
  // An empty range returns true with no system call; a bad range returns false.
  if (int ready = CheckRange(offset, length); ready <= 0) return ready == 0;
  if (!sys::lock_range(handle, mode == 1, offset, length)) return Fail();
  // The end is computed in 64 bits, so an offset and length near INT32_MAX cannot overflow.
  locked.push_back({offset, int64_t(offset) + length});
  return true;
}

bool Win32File::Release(int32_t offset, int32_t length) {
  if (int ready = CheckRange(offset, length); ready <= 0) return ready == 0;
  if (!sys::unlock_range(handle, offset, length)) return Fail();
  // Keep what lies outside the released range, as the system does.
  int64_t begin = offset, end = int64_t(offset) + length;
  std::vector<Range> left;
  // Each held range loses its overlap with the released one: holding [0, 100) and releasing 40
  // bytes at 40 leaves [0, 40) and [60, 100).
  for (const Range& range : locked) {
    if (range.end <= begin || range.begin >= end) {
      left.push_back(range);
      continue;
    }
    if (range.begin < begin) left.push_back({range.begin, begin});
    if (range.end > end) left.push_back({end, range.end});
  }
  locked.swap(left);
  return true;
}

const char* Win32File::Map(int32_t offset, int32_t length) {
  Unmap();
  if (!EnsureActive()) return nullptr;
  view = sys::map_range(handle, offset, length, &mapping);
  if (!view) Fail();
  return view;
}

void Win32File::Unmap() {
  sys::unmap(&mapping);
  view = nullptr;
}

const char* Win32File::ReleaseViewed(const char* begin, const char* end) {
  const char* base = static_cast<const char*>(mapping.base);
  // A range not wholly inside the current mapping is left alone, and begin is returned unchanged.
  if (!base || begin < base || end < begin || end > base + mapping.size) return begin;
  return sys::release_pages(begin, end);
}

bool Win32File::Reactivate(String* reason) {
  int reopened = sys::open_file(name, access, sys::Disposition::OpenExisting);
  sys::FileInfo info;
  if (reopened < 0 || !sys::stat_handle(reopened, &info)) {
    reason->Assign(static_cast<Win32FileManager*>(manager)->SystemErrorText());
  } else if (!sys::same_file(info, identity)) {
    reason->Assign("The file was replaced while its handle was closed");
  } else if (savedPosition != 0 && sys::seek_file(reopened, savedPosition) < 0) {
    reason->Assign(static_cast<Win32FileManager*>(manager)->SystemErrorText());
  } else {
    handle = reopened;
    return true;
  }
  // On any failure the handle stays closed and the reopened descriptor is not kept.
  if (reopened >= 0) sys::close_file(reopened);
  return false;
}

bool Win32File::Deactivate() {
  // Closing would drop the file's byte-range locks.
  if (handle < 0 || !locked.empty()) return false;
  int64_t position = sys::tell_file(handle);
  if (position < 0) return Fail();
  sys::close_file(handle);
  handle = -1;
  savedPosition = position;
  return true;
}
