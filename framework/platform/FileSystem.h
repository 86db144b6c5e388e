// The POSIX calls under the Windows-shaped file classes. Each function
// returns its failure with errno set at the failing call, so that the caller
// can take the system's text at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sys {

// Both '/' and '\' separate components; the system takes '/'.
inline bool is_separator(char c) { return c == '/' || c == '\\'; }
std::string native_path(const char* path);

// Access bits as the file classes give them.
enum Access : int32_t { AccessRead = 1, AccessWrite = 2 };
enum class Disposition { CreateNew, CreateAlways, OpenAlways, OpenExisting };

// A descriptor (close-on-exec), or -1.
int open_file(const char* path, int32_t access, Disposition disposition);
// open_file for a path that begins with the directory root, resolved beneath
// root: symbolic links are followed only while they stay below it, and a path
// that leads out fails with EXDEV.
int open_file_beneath(const char* root, const char* path, int32_t access, Disposition disposition);
// True when path (which begins with root) resolves beneath root or is
// missing; false with errno set, EXDEV when it leads out. With entry, only
// the directory that holds the last component is resolved: operations on the
// entry itself (delete, rename) never follow it.
bool is_beneath(const char* root, const char* path, bool entry);
// A new file named prefix + "." + a hexadecimal counter, the first such name
// that does not exist, created exclusively; its descriptor and name, or -1
// (EEXIST when every counter is taken).
int create_unique_file(const char* prefix, int32_t access, std::string* name);
// Read-only, refusing a symbolic link as the last component.
int open_no_follow(const char* path);
void close_file(int handle);

struct FileInfo {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified = 0;  // seconds since 1970
  uint32_t mode = 0;     // permission bits
  bool directory = false;
};
bool stat_path(const char* path, FileInfo* info);
bool stat_handle(int handle, FileInfo* info);
inline bool same_file(const FileInfo& a, const FileInfo& b) {
  return a.device == b.device && a.inode == b.inode;
}

// The one rule of tnc1 and tnasm for an output that failed half-written:
// remove it only when the path leads to a plain file, never when it leads to
// a device, a pipe or a directory (/dev/stdout is a link to a pipe) or nowhere.
bool output_may_be_removed(const char* path);

// The error means that the file, or a directory on its way, is missing.
bool is_not_found(int error);
// The error means that the system refused access.
bool is_access_denied(int error);

// Bytes moved, or -1; a write moves all bytes or fails.
int64_t read_file(int handle, void* buffer, size_t length);
int64_t write_file(int handle, const void* buffer, size_t length);
int64_t seek_file(int handle, int64_t position);
int64_t tell_file(int handle);
int64_t seek_end(int handle);
bool touch_file(int handle);
bool touch_path(const char* path);

// Byte-range locks that belong to the open file, not to the process.
bool lock_range(int handle, bool exclusive, int64_t offset, int64_t length);
bool unlock_range(int handle, int64_t offset, int64_t length);

// A read-only private view of length bytes at offset (-1: to the end);
// an empty range gives an empty view without a mapping.
struct View {
  void* base = nullptr;
  size_t size = 0;
};
const char* map_range(int handle, int64_t offset, int64_t length, View* view);
void unmap(View* view);
// Gives back the resident pages lying wholly inside [begin, end) of such a
// view; reading them again reads the file anew. Returns where the pages
// given back end: begin when there were none.
const char* release_pages(const char* begin, const char* end);

enum class CopyResult { Copied, Failed, SameFile };
CopyResult copy_file(const char* source, const char* target);
// Replaces the target; across devices it copies and deletes.
CopyResult move_file(const char* source, const char* target);
// Fails with EEXIST while the target exists.
bool move_file_no_replace(const char* source, const char* target);
bool delete_file(const char* path);
bool make_directory(const char* path);
bool remove_directory(const char* path);
bool change_mode(const char* path, uint32_t mode);
// Every entry, "." and ".." included, sorted by bytes.
bool list_directory(const char* path, std::vector<std::string>* names);

uint32_t process_id();
uint32_t thread_id();
// True unless the system says that no such process exists.
bool process_exists(uint32_t id);
void sleep_ms(int32_t milliseconds);
int64_t now_seconds();
// "$TMPDIR/" or "/tmp/".
std::string temporary_directory();

}  // namespace sys
