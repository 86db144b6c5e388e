/*
 * POSIX versions of the platform file calls, on Linux. Each path argument first passes through
 * native_path, so callers may use backslashes. Opens turn an access mask and disposition into open
 * flags, and the beneath variants keep a path confined to a root: openat2 where the kernel has it,
 * otherwise a walk that refuses symbolic links. Failures return false, -1 or null with errno left
 * for the caller, and close_file keeps errno intact so cleanup does not overwrite it.
 */
#include "framework/platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace sys {

// Every backslash becomes a slash, so "a\\b\\c" becomes "a/b/c"; forward slashes pass through
// unchanged.
std::string native_path(const char* path) {
  std::string text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// O_CLOEXEC keeps handles from leaking into executed programs.
static int open_flags(int32_t access, Disposition disposition) {
  static const int access_flags[] = {O_RDONLY, O_RDONLY, O_WRONLY, O_RDWR};
  // Indexed by the disposition's enum value, in order: create exclusively, create or truncate,
  // create or open, and open only an existing file.
  static const int disposition_flags[] = {O_CREAT | O_EXCL, O_CREAT | O_TRUNC, O_CREAT, 0};
  return access_flags[access & (AccessRead | AccessWrite)] | disposition_flags[static_cast<int>(disposition)] |
         O_CLOEXEC;
}

int open_file(const char* path, int32_t access, Disposition disposition) {
  // The 0666 mode applies only when the file is created, and the umask then narrows it.
  return open(native_path(path).c_str(), open_flags(access, disposition), 0666);
}

// The part of path below root, "." for root itself.
static std::string below(const char* root, const char* path) {
  // Assumes path starts with root. For root "/srv/data" and path "/srv/data\\x\\y" the result is
  // "x/y", and a path equal to root gives ".".
  const char* rest = path + strlen(root);
  while (is_separator(*rest)) ++rest;
  return *rest ? native_path(rest) : std::string(".");
}

// Where openat2 is missing: a walk that refuses every symbolic link, so that
// none can lead out. The relative path is normalized: no "." or "..".
static int open_walking(int base, const std::string& relative, int flags) {
  // A duplicate is used so the loop may close each directory it leaves without closing the
  // caller's base.
  int directory = dup(base);
  size_t start = 0;
  while (directory >= 0) {
    size_t end = relative.find('/', start);
    std::string name = relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
    struct stat st;
    bool exists = fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // EXDEV matches the error the openat2 path gives for a way out, so callers see one error for
    // both paths.
    if (exists && S_ISLNK(st.st_mode)) errno = EXDEV;
    // Intermediate components open as O_PATH directories, and only the last component gets the
    // caller's flags.
    int next = exists && S_ISLNK(st.st_mode) ? -1
               : end == std::string::npos   ? openat(directory, name.c_str(), flags | O_NOFOLLOW, 0666)
                                            : openat(directory, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    close_file(directory);
    // A failed openat returns -1 with its own errno, because close_file restores errno after
    // closing.
    if (end == std::string::npos || next < 0) return next;
    directory = next;
    start = end + 1;
  }
  // Reached only when dup fails.
  return -1;
}

// Opens relative below the directory root, following symbolic links only while
// they stay below it: EXDEV for a path that leads out.
static int open_at_beneath(const char* root, const std::string& relative, int flags) {
  int base = open(native_path(root).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (base < 0) return -1;
  struct open_how how = {};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  // openat2 rejects a nonzero mode unless O_CREAT is among the flags.
  how.mode = flags & O_CREAT ? 0666 : 0;
  // RESOLVE_BENEATH refuses absolute paths, ".." above the base and links that lead out;
  // RESOLVE_NO_MAGICLINKS refuses /proc-style links.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  int handle = static_cast<int>(syscall(SYS_openat2, base, relative.c_str(), &how, sizeof how));
  // Only a kernel without the system call takes the walk; any other openat2 error is final.
  if (handle < 0 && errno == ENOSYS) handle = open_walking(base, relative, flags);
  close_file(base);
  return handle;
}

int open_file_beneath(const char* root, const char* path, int32_t access, Disposition disposition) {
  return open_at_beneath(root, below(root, path), open_flags(access, disposition));
}

bool is_beneath(const char* root, const char* path, bool entry) {
  std::string relative = below(root, path);
  // For an entry, the parent is checked, since the entry itself may not exist yet: "sub/new.txt"
  // checks "sub", and "new.txt" checks ".".
  if (entry) {
    size_t slash = relative.rfind('/');
    relative = slash == std::string::npos ? std::string(".") : relative.substr(0, slash);
  }
  int handle = open_at_beneath(root, relative, O_PATH);
  if (handle >= 0) close_file(handle);
  // What is missing is reported by the operation itself.
  return handle >= 0 || errno == ENOENT || errno == ENOTDIR;
}

int create_unique_file(const char* prefix, int32_t access, std::string* name) {
  // Tries prefix.0, prefix.1 and so on with hex counters, so counter 10 gives "prefix.a".
  // Exclusive creation makes the first free name the one taken.
  for (uint32_t counter = 0; counter <= 0x7FFFFFFE; ++counter) {
    char suffix[16];
    snprintf(suffix, sizeof suffix, ".%x", counter);
    *name = std::string(prefix) + suffix;
    int handle = open_file(name->c_str(), access, Disposition::CreateNew);
    // Any error other than EEXIST, such as a missing directory, ends the search at once.
    if (handle >= 0 || errno != EEXIST) return handle;
  }
  errno = EEXIST;
  return -1;
}

int open_no_follow(const char* path) {
  // O_NOFOLLOW makes the open fail when the last component is a symbolic link.
  return open(native_path(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

void close_file(int handle) {
  int saved = errno;  // closing never hides the error being reported
  close(handle);
  errno = saved;
}

static void fill(const struct stat& st, FileInfo* info) {
  info->device = st.st_dev;
  info->inode = st.st_ino;
  info->size = st.st_size;
  info->modified = st.st_mtim.tv_sec;
  // Keeps the permission bits together with the setuid, setgid and sticky bits, and drops the file
  // type.
  info->mode = st.st_mode & 07777;
  info->directory = S_ISDIR(st.st_mode);
}

bool stat_path(const char* path, FileInfo* info) {
  struct stat st;
  // stat follows symbolic links, so the result describes the file a link points to.
  if (stat(native_path(path).c_str(), &st) != 0) return false;
  fill(st, info);
  return true;
}

bool stat_handle(int handle, FileInfo* info) {
  struct stat st;
  if (fstat(handle, &st) != 0) return false;
  fill(st, info);
  return true;
}

bool output_may_be_removed(const char* path) {
  struct stat st;
  // True only for an existing regular file; a missing path, a directory or a device gives false.
  return stat(native_path(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_not_found(int error) { return error == ENOENT || error == ENOTDIR; }
bool is_access_denied(int error) { return error == EACCES || error == EPERM; }

int64_t read_file(int handle, void* buffer, size_t length) {
  ssize_t got;
  // Only interrupted reads are retried. A short count is possible, 0 means end of file and -1
  // means an error.
  do got = read(handle, buffer, length);
  while (got < 0 && errno == EINTR);
  return got;
}

int64_t write_file(int handle, const void* buffer, size_t length) {
  const char* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  // Loops until every byte is written. An error returns -1 even after part of the buffer was
  // written.
  while (done < length) {
    ssize_t put = write(handle, bytes + done, length - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return -1;
    done += static_cast<size_t>(put);
  }
  return static_cast<int64_t>(done);
}

int64_t seek_file(int handle, int64_t position) { return lseek(handle, position, SEEK_SET); }
int64_t tell_file(int handle) { return lseek(handle, 0, SEEK_CUR); }
int64_t seek_end(int handle) { return lseek(handle, 0, SEEK_END); }
// Null times set both the access and the modification time to now.
bool touch_file(int handle) { return futimens(handle, nullptr) == 0; }
bool touch_path(const char* path) {
  return utimensat(AT_FDCWD, native_path(path).c_str(), nullptr, 0) == 0;
}

static bool set_lock(int handle, int command, short type, int64_t offset, int64_t length) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = length;
  int result;
  do result = fcntl(handle, command, &lock);
  while (result != 0 && errno == EINTR);
  return result == 0;
}

bool lock_range(int handle, bool exclusive, int64_t offset, int64_t length) {
  // Open-file-description locks belong to the handle rather than the process, so two handles in
  // one process still conflict. The call waits until the lock is granted, and a length of 0 covers
  // the range to the end of the file and beyond.
  return set_lock(handle, F_OFD_SETLKW, exclusive ? F_WRLCK : F_RDLCK, offset, length);
}

bool unlock_range(int handle, int64_t offset, int64_t length) {
  return set_lock(handle, F_OFD_SETLK, F_UNLCK, offset, length);
}

const char* map_range(int handle, int64_t offset, int64_t length, View* view) {
  static const char empty[1] = {0};
  struct stat st;
  if (fstat(handle, &st) != 0) return nullptr;
  // A length of -1 means through the end of the file.
  if (length == -1) length = st.st_size - offset;
  // A view past the end of the file would fault on access.
  if (offset < 0 || length < 0 || offset > st.st_size || length > st.st_size - offset) {
    errno = EINVAL;
    return nullptr;
  }
  // An empty range maps nothing: it returns a one-byte NUL buffer and leaves view untouched.
  if (length == 0) return empty;
  int64_t page = sysconf(_SC_PAGESIZE);
  // mmap needs a page-aligned offset. With 4096-byte pages and offset 5000, start is 4096 and the
  // returned pointer is base + 904, with size length + 904.
  int64_t start = offset - offset % page;
  size_t size = static_cast<size_t>(length + (offset - start));
  void* base = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, handle, start);
  if (base == MAP_FAILED) return nullptr;
  view->base = base;
  view->size = size;
  return static_cast<const char*>(base) + (offset - start);
}

void unmap(View* view) {
  if (view->base) munmap(view->base, view->size);
  *view = View{};
}

const char* release_pages(const char* begin, const char* end) {
  uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  // Only whole pages inside the range are released: first is rounded up and last is rounded down.
  // With 4096-byte pages, begin 0x1100 and end 0x5200 release 0x2000 to 0x5000, and 0x5000 is
  // returned as the next begin.
  uintptr_t first = (uintptr_t(begin) + page - 1) / page * page, last = uintptr_t(end) / page * page;
  // When no whole page lies in the range, or madvise fails, begin comes back unchanged.
  if (last <= first) return begin;
  // The view is private and never written, so dropping its pages loses nothing.
  if (madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) return begin;
  return reinterpret_cast<const char*>(last);
}

static CopyResult copy_contents(int in, int out, const FileInfo& from) {
  FileInfo to;
  if (!stat_handle(out, &to)) return CopyResult::Failed;
  // Identity is checked before truncation, because truncating the source itself would destroy the
  // data being copied.
  if (same_file(from, to)) return CopyResult::SameFile;
  if (ftruncate(out, 0) != 0) return CopyResult::Failed;
  for (;;) {
    char buffer[65536];
    int64_t got = read_file(in, buffer, sizeof buffer);
    if (got <= 0) return got == 0 ? CopyResult::Copied : CopyResult::Failed;
    if (write_file(out, buffer, static_cast<size_t>(got)) < 0) return CopyResult::Failed;
  }
}

CopyResult copy_file(const char* source, const char* target) {
  int in = open(native_path(source).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return CopyResult::Failed;
  FileInfo from;
  // The assignment inside the condition sets errno to EISDIR and is nonzero, so a directory source
  // fails.
  if (!stat_handle(in, &from) || (from.directory && (errno = EISDIR))) {
    close_file(in);
    return CopyResult::Failed;
  }
  // Opened without truncation: the target may be the source itself.
  int out = open(native_path(target).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, from.mode);
  if (out < 0) {
    close_file(in);
    return CopyResult::Failed;
  }
  CopyResult result = copy_contents(in, out, from);
  close_file(in);
  if (result != CopyResult::Copied) close_file(out);
  else if (close(out) != 0) result = CopyResult::Failed;
  return result;
}

CopyResult move_file(const char* source, const char* target) {
  std::string from = native_path(source);
  if (rename(from.c_str(), native_path(target).c_str()) == 0) return CopyResult::Copied;
  // EXDEV means the two names are on different file systems; only then does the call copy and
  // unlink instead.
  if (errno != EXDEV) return CopyResult::Failed;
  CopyResult result = copy_file(source, target);
  // When the unlink fails, the target already holds a full copy and the source remains in place.
  if (result == CopyResult::Copied && unlink(from.c_str()) != 0) return CopyResult::Failed;
  return result;
}

bool move_file_no_replace(const char* source, const char* target) {
  std::string from = native_path(source), to = native_path(target);
  // RENAME_NOREPLACE fails with EEXIST when the target exists.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // File systems without the flag still refuse to link over an existing name.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  if (link(from.c_str(), to.c_str()) != 0) return false;
  // The unlink result is ignored, so the source may survive as a second name for the file.
  unlink(from.c_str());
  return true;
}

bool delete_file(const char* path) { return unlink(native_path(path).c_str()) == 0; }
bool make_directory(const char* path) { return mkdir(native_path(path).c_str(), 0777) == 0; }
bool remove_directory(const char* path) { return rmdir(native_path(path).c_str()) == 0; }
bool change_mode(const char* path, uint32_t mode) {
  return chmod(native_path(path).c_str(), mode & 07777) == 0;
}

bool list_directory(const char* path, std::vector<std::string>* names) {
  DIR* dir = opendir(native_path(path).c_str());
  if (!dir) return false;
  for (;;) {
    // readdir returns null both at the end and on error; errno is cleared first so the two can be
    // told apart.
    errno = 0;
    struct dirent* entry = readdir(dir);
    if (!entry) break;
    // Names are appended to what the vector already holds, and include "." and "..".
    names->emplace_back(entry->d_name);
  }
  int error = errno;
  closedir(dir);
  errno = error;
  if (error) return false;
  // The sort is bytewise and covers the whole vector, including earlier entries.
  std::sort(names->begin(), names->end());
  return true;
}

uint32_t process_id() { return static_cast<uint32_t>(getpid()); }
uint32_t thread_id() { return static_cast<uint32_t>(gettid()); }

bool process_exists(uint32_t id) {
  // 0 and values beyond pid_t would address process groups, not one process.
  if (id == 0 || id > static_cast<uint32_t>(INT_MAX)) return false;
  // Signal 0 only checks delivery; EPERM means the process exists but belongs to someone else.
  return kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

void sleep_ms(int32_t milliseconds) {
  struct timespec left = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // On interruption nanosleep stores the time still left, so the total sleep is kept.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

int64_t now_seconds() { return time(nullptr); }

std::string temporary_directory() {
  const char* dir = getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  std::string text = dir && *dir ? dir : "/tmp";
  // A trailing slash is ensured so callers can append a file name directly.
  if (text.back() != '/') text += '/';
  return text;
}

}  // namespace sys
