// The file entries of the test host: paths below the program's script root
// (location 1) or data root (any other location), on POSIX calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/Variable.h"
#include "framework/platform/FileSystem.h"
#include "tests/host/HostBlocks.h"
#include "tests/host/TestHost.h"

namespace {

using testhost::Program;

struct HostFile {
  int descriptor;
  std::string error;
};

HostFile* F(TnFile* handle) { return reinterpret_cast<HostFile*>(handle); }

// The path with symbolic links followed where it exists, "." components and
// repeated separators gone; empty when a link on the way leads nowhere.
std::string canonical(const std::string& full) {
  std::string existing = full, rest;
  struct stat status{};
  while (lstat(existing.c_str(), &status) != 0) {
    size_t slash = existing.rfind('/');
    if (slash == std::string::npos || slash == 0) return {};
    std::string component = existing.substr(slash + 1);
    if (!component.empty() && component != ".") rest = "/" + component + rest;
    existing.resize(slash);
  }
  char real[PATH_MAX];
  if (!realpath(existing.c_str(), real)) return {};
  return real + rest;
}

bool beneath(const std::string& path, const std::string& root) {
  return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

// The full path below the location's root; empty for a path that climbs out,
// with ".." or through a symbolic link that leads out of the root.
std::string resolve(TnProgram* handle, int32_t location, const char* path, int32_t length) {
  Program* program = Program::From(handle);
  std::string relative(path, length < 0 ? std::strlen(path) : size_t(length));
  std::replace(relative.begin(), relative.end(), '\\', '/');
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = std::min(relative.find('/', start), relative.size());
    if (relative.compare(start, end - start, "..") == 0 && end - start == 2) {
      program->fileError = "Path leaves its root";
      return {};
    }
    start = end + 1;
  }
  const std::string& root = location == 1 ? program->ScriptRoot() : program->DataRoot();
  std::string full = root + "/" + relative;
  if (!beneath(canonical(full), canonical(root))) {
    program->fileError = "Path leaves its root";
    return {};
  }
  return full;
}

// Runs a call on the resolved path; a failure keeps the system's text and gives -1.
template <typename Action>
int32_t on_path(TnProgram* program, int32_t location, const char* path, int32_t length, Action action) {
  std::string full = resolve(program, location, path, length);
  if (full.empty()) return -1;
  int32_t result = action(full.c_str());
  if (result < 0) Program::From(program)->fileError = std::strerror(errno);
  return result;
}

int32_t stat_field(TnProgram* program, int32_t location, const char* path, int32_t length,
                   int64_t (*field)(const struct stat&)) {
  return on_path(program, location, path, length, [field](const char* full) {
    struct stat status{};
    return stat(full, &status) == 0 ? int32_t(field(status)) : -1;
  });
}

// Runs a call on two resolved paths, as on_path does on one.
template <typename Action>
int32_t on_paths(TnProgram* program, int32_t sourceLocation, const char* source, int32_t sourceLength,
                 int32_t targetLocation, const char* target, int32_t targetLength, Action action) {
  return on_path(program, sourceLocation, source, sourceLength, [&](const char* from) {
    std::string to = resolve(program, targetLocation, target, targetLength);
    return to.empty() ? -1 : action(from, to.c_str());
  });
}

int open_mode(int32_t flags) {
  int mode = (flags & 3) == 3 ? O_RDWR : (flags & 2) ? O_WRONLY : O_RDONLY;
  if (flags & 0x04) mode |= O_CREAT;
  if (flags & 0x08) mode |= O_CREAT | O_TRUNC;
  if (flags & 0x10) mode |= O_CREAT | O_APPEND;
  if (flags & 0x20) mode |= O_CREAT | O_EXCL;
  return mode | O_CLOEXEC;
}

template <typename Result>
int32_t file_result(HostFile* file, Result result) {
  if (result < 0) file->error = std::strerror(errno);
  return int32_t(result);
}

}  // namespace

#pragma GCC visibility push(default)
extern "C" {

TnFile* tnFile_Open(TnProgram* program, int32_t location, const char* path, int32_t length, int32_t flags) {
  std::string full = resolve(program, location, path, length);
  if (full.empty()) return nullptr;
  int descriptor = open(full.c_str(), open_mode(flags), 0666);
  if (descriptor < 0) {
    Program::From(program)->fileError = std::strerror(errno);
    return nullptr;
  }
  return reinterpret_cast<TnFile*>(new HostFile{descriptor, {}});
}

// A new file named prefix + "." + a hexadecimal counter below the location's
// root, created exclusively; the name, as the prefix gives it with the counter
// after it, is a heap text (malloc) that the caller frees.
TnFile* tnFile_MakeTemporary(TnProgram* program, int32_t location, const char* prefix, int32_t length, int32_t flags,
                             char** name, int32_t* nameLength) {
  std::string relative(prefix, length < 0 ? std::strlen(prefix) : size_t(length));
  std::string full = resolve(program, location, relative.data(), int32_t(relative.size()));
  if (full.empty()) return nullptr;
  std::string made;
  int descriptor = sys::create_unique_file(full.c_str(), flags, &made);
  if (descriptor < 0) {
    Program::From(program)->fileError = std::strerror(errno);
    return nullptr;
  }
  std::string given = relative + made.substr(full.size());
  *name = strdup(given.c_str());
  if (nameLength) *nameLength = int32_t(given.size());
  return reinterpret_cast<TnFile*>(new HostFile{descriptor, {}});
}

int32_t tnFile_Read(TnFile* file, void* buffer, int32_t count) {
  return file_result(F(file), read(F(file)->descriptor, buffer, size_t(std::max(count, 0))));
}

int32_t tnFile_Write(TnFile* file, const void* data, int32_t count) {
  return file_result(F(file), write(F(file)->descriptor, data, size_t(std::max(count, 0))));
}

int32_t tnFile_Seek(TnFile* file, int32_t position) {
  return file_result(F(file), lseek(F(file)->descriptor, position, SEEK_SET));
}

// The file's size in bytes; -1 when it cannot be had or does not fit 32 bits.
int32_t tnFile_Length(TnFile* file) {
  struct stat status{};
  if (fstat(F(file)->descriptor, &status) != 0) return file_result(F(file), -1);
  return status.st_size <= INT32_MAX ? int32_t(status.st_size) : -1;
}

int32_t tnFile_Tell(TnFile* file) { return file_result(F(file), lseek(F(file)->descriptor, 0, SEEK_CUR)); }

void tnFile_Close(TnFile* file) {
  if (!file) return;
  close(F(file)->descriptor);
  delete F(file);
}

int32_t tnFile_Exists(TnProgram* program, int32_t location, const char* path, int32_t length) {
  std::string full = resolve(program, location, path, length);
  return !full.empty() && access(full.c_str(), F_OK) == 0;
}

int32_t tnFile_IsDirectory(TnProgram* program, int32_t location, const char* path, int32_t length) {
  std::string full = resolve(program, location, path, length);
  struct stat status{};
  return !full.empty() && stat(full.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int32_t tnFile_Mode(TnProgram* program, int32_t location, const char* path, int32_t length) {
  return stat_field(program, location, path, length, [](const struct stat& s) { return int64_t(s.st_mode & 07777); });
}

int32_t tnFile_Size(TnProgram* program, int32_t location, const char* path, int32_t length) {
  return stat_field(program, location, path, length, [](const struct stat& s) { return int64_t(s.st_size); });
}

int32_t tnFile_Time(TnProgram* program, int32_t location, const char* path, int32_t length) {
  return stat_field(program, location, path, length, [](const struct stat& s) { return int64_t(s.st_mtime); });
}

char tnFile_Path_Separator(TnProgram*) { return '/'; }

int32_t tnFile_MakeDirectory(TnProgram* program, int32_t location, const char* path, int32_t length) {
  return on_path(program, location, path, length, [](const char* full) { return mkdir(full, 0777); });
}

int32_t tnFile_Change_Mode(TnProgram* program, int32_t location, const char* path, int32_t length, int32_t mode) {
  return on_path(program, location, path, length, [mode](const char* full) { return chmod(full, mode_t(mode)); });
}

int32_t tnFile_Delete(TnProgram* program, int32_t location, const char* path, int32_t length) {
  return on_path(program, location, path, length, [](const char* full) { return unlink(full); });
}

// One variable per entry, "." and ".." included, in byte order of the names.
int32_t tnDirectory_Listing(TnProgram* program, int32_t location, const char* path, int32_t length,
                            TnVariableList* list) {
  return on_path(program, location, path, length, [list](const char* full) {
    DIR* directory = opendir(full);
    if (!directory) return -1;
    std::vector<std::string> names;
    while (dirent* entry = readdir(directory)) names.emplace_back(entry->d_name);
    closedir(directory);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      auto* variable = new Variable("", 0, name.data(), int32_t(name.size()));
      reinterpret_cast<VariableList*>(list)->InsertRetained(variable, ListPosition::Back, 0);
    }
    return int32_t(names.size());
  });
}

// The resolved full path (links followed) in a host block, or null when the
// path leaves its root.
char* tnFile_Resolve(TnProgram* program, int32_t location, const char* path, int32_t length, int32_t* resultLength) {
  std::string full = resolve(program, location, path, length);
  std::string resolved = full.empty() ? full : canonical(full);
  if (resolved.empty()) return nullptr;
  auto* text = static_cast<char*>(testhost::allocate_block(int32_t(resolved.size() + 1)));
  std::memcpy(text, resolved.c_str(), resolved.size() + 1);
  if (resultLength) *resultLength = int32_t(resolved.size());
  return text;
}

int32_t tnFile_RemoveDirectory(TnProgram* program, int32_t location, const char* path, int32_t length) {
  return on_path(program, location, path, length, [](const char* full) { return rmdir(full); });
}

// 0 when copied; a file is never copied onto itself.
int32_t tnFile_Copy(TnProgram* program, int32_t sourceLocation, const char* source, int32_t sourceLength,
                    int32_t targetLocation, const char* target, int32_t targetLength) {
  return on_paths(program, sourceLocation, source, sourceLength, targetLocation, target, targetLength,
                  [](const char* from, const char* to) {
                    return sys::copy_file(from, to) == sys::CopyResult::Copied ? 0 : -1;
                  });
}

// 0 when renamed, replacing the target; across devices by copy and delete.
int32_t tnFile_Rename(TnProgram* program, int32_t sourceLocation, const char* source, int32_t sourceLength,
                      int32_t targetLocation, const char* target, int32_t targetLength) {
  return on_paths(program, sourceLocation, source, sourceLength, targetLocation, target, targetLength,
                  [](const char* from, const char* to) {
                    return sys::move_file(from, to) == sys::CopyResult::Copied ? 0 : -1;
                  });
}

// 0 when the link is made; it holds the source's full path below its root.
int32_t tnFile_MakeSymbolicLink(TnProgram* program, int32_t sourceLocation, const char* source, int32_t sourceLength,
                                int32_t linkLocation, const char* link, int32_t linkLength) {
  return on_paths(program, sourceLocation, source, sourceLength, linkLocation, link, linkLength,
                  [](const char* from, const char* to) { return symlink(from, to); });
}

// A lock file made exclusively: 0 taken, 2 error, and 1 at once while another
// holds it, as a wait that timed out answers, so that tests never wait.
int32_t tnFile_LockFile(TnProgram* program, int32_t location, const char* path, int32_t length) {
  int32_t made = on_path(program, location, path, length, [](const char* full) {
    int descriptor = open(full, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) return errno == EEXIST ? -2 : -1;
    std::string holder = std::to_string(getpid()) + "!0:testhost";
    bool written = write(descriptor, holder.data(), holder.size()) == ssize_t(holder.size());
    close(descriptor);
    return written ? 0 : -1;
  });
  return made == 0 ? 0 : made == -2 ? 1 : 2;
}

const char* tnFile_Error(TnProgram* program, TnFile* file, int32_t* length) {
  const std::string& text = file ? F(file)->error : Program::From(program)->fileError;
  if (length) *length = int32_t(text.size());
  return text.c_str();
}

}  // extern "C"
#pragma GCC visibility pop
