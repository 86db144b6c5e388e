/*
 * Carries out the framework's file operations through the sys layer and keeps paths given by
 * location inside one of three configured roots: data, script and temporary. Each by-location
 * operation runs ResolveText, which joins the path to the root, checks that it stays below the
 * root and names no stream or reserved device, then asks the file system whether the real path is
 * beneath the root, before the operation runs. Failures become the manager's error through Fail,
 * from the application's last error text or strerror. Opened files join the active pool through
 * AddActive unless FileUnpooled is set.
 */
#include "framework/platform/Win32FileManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "framework/Application.h"
#include "framework/Hash.h"

using sys::Disposition;

// The pause between retries when no configuration gives one.
static const int32_t default_retry_pause_ms = 10;

Win32FileManager::Win32FileManager(TarnApplication* application) : FileManager(application) {}

Win32FileManager::~Win32FileManager() {
  delete scriptRoot;
  delete dataRoot;
  delete temporaryRoot;
}

// Without an application, the text is strerror of the current errno.
String Win32FileManager::SystemErrorText() {
  return String(application ? application->LastErrorText() : strerror(errno));
}

bool Win32FileManager::Fail() {
  SetError(SystemErrorText());
  return false;
}

bool Win32FileManager::TimedOut() { return application && application->GlobalTimeoutExpired(); }

void Win32FileManager::Pause() {
  Configuration* configuration = application ? application->GetConfiguration() : nullptr;
  // A configured pause below 1 ms is raised to 1, so the retry loop in Rename always sleeps.
  int32_t pause = configuration ? configuration->GetInteger(Configuration::LockRetryMilliseconds)
                                : default_retry_pause_ms;
  sys::sleep_ms(std::max(pause, 1));
}

File* Win32FileManager::Pooled(File* file, int32_t flags) {
  // FileUnpooled hands the file back without adding it to the active pool.
  return flags & FileUnpooled ? file : AddActive(file);
}

// Roots

static const char* const root_messages[3][3] = {
    {"The configured data directory is not a fully qualified path including a drive letter",
     "The configured data directory references a reserved Windows device name",
     "The configured data directory does not exist, or is not a directory"},
    {"The configured script directory is not a fully qualified path including a drive letter",
     "The configured script directory references a reserved Windows device name",
     "The configured script directory does not exist, or is not a directory"},
    {"The configured temporary directory is not a fully qualified path including a drive letter",
     "The configured temporary directory references a reserved Windows device name",
     "The configured temporary directory does not exist, or is not a directory"},
};

// Any kind other than DataRoot or ScriptRoot selects temporaryRoot; the reference lets SetRoot
// replace the pointer in place.
Win32FilePath*& Win32FileManager::Root(RootKind kind) {
  return kind == DataRoot ? dataRoot : kind == ScriptRoot ? scriptRoot : temporaryRoot;
}

bool Win32FileManager::SetRoot(RootKind kind, const char* path) {
  Win32FilePath*& root = Root(kind);
  // The old root is deleted before any check, so a rejected path leaves this root unset.
  delete root;
  root = nullptr;
  // root_messages is indexed by this kind, so its rows must follow RootKind's order, with columns
  // for the three checks below in turn; an empty path fails the first check, because path[0] is
  // then the terminator.
  const char* const* messages = root_messages[kind];
  // Fully qualified here means absolute.
  if (!sys::is_separator(path[0])) return SetError(String(messages[0])), false;
  // The unique_ptr frees the candidate on each early return; Rewrite runs only once every check
  // has passed.
  auto candidate = std::make_unique<Win32FilePath>(path);
  if (IsReservedDeviceName(candidate->Basename().CStr())) return SetError(String(messages[1])), false;
  bool directory = false;
  if (!IsDirectory(path, &directory) || !directory) return SetError(String(messages[2])), false;
  candidate->Rewrite();
  root = candidate.release();
  return true;
}

bool Win32FileManager::SetDataDirectory(const char* path) { return SetRoot(DataRoot, path); }
bool Win32FileManager::SetScriptDirectory(const char* path) { return SetRoot(ScriptRoot, path); }
bool Win32FileManager::SetTemporaryDirectory(const char* path) {
  return SetRoot(TemporaryRoot, path);
}

Win32FilePath* Win32FileManager::RootOf(FileLocation location, const char** where) {
  static const char* const names[] = {"data directory", "script directory", "temporary directory"};
  // A temporary location falls back to the data root while no temporary root is set, and where
  // then names the data directory; names is indexed by RootKind like root_messages.
  RootKind kind = location == FileLocationScript                     ? ScriptRoot
                  : location == FileLocationTemporary && temporaryRoot ? TemporaryRoot
                                                                       : DataRoot;
  if (where) *where = names[kind];
  return Root(kind);
}

bool Win32FileManager::Resolve(FileLocation location, const char* path, Win32FilePath** out) {
  const char* where;
  Win32FilePath* root = RootOf(location, &where);
  if (!root) return SetError(String("There is no configured ") + where), false;
  while (sys::is_separator(*path)) ++path;
  // Leading separators were dropped above so that '/etc/x' joins as root + 'etc/x' instead of
  // standing alone.
  auto candidate = std::make_unique<Win32FilePath>(root->Text(), path);
  if (!root->IsPrefixOf(*candidate)) return Outside(where);
  String base = candidate->Basename();
  // Only the last component is checked for a colon and for a device name.
  if (memchr(base.data, ':', base.length)) {
    SetError(String("The specified path references an NTFS alternate data stream"));
    return false;
  }
  if (IsReservedDeviceName(base.CStr())) {
    SetError(String("The specified path references a Windows reserved device name"));
    return false;
  }
  candidate->Rewrite();
  *out = candidate.release();
  return true;
}

bool Win32FileManager::Outside(const char* where) {
  SetError(String("The specified path references a path outside the configured ") + where);
  return false;
}

bool Win32FileManager::ResolveText(FileLocation location, const char* path, String* out, bool entry) {
  Win32FilePath* resolved;
  if (!Resolve(location, path, &resolved)) return false;
  out->Assign(resolved->Text());
  delete resolved;
  // Also on the file system: a symbolic link that leads out is refused like "..".
  const char* where;
  // entry is true for the operations that create, remove, rename or lock the name itself;
  // is_beneath reports a path outside the root as EXDEV and any other failure through errno.
  if (sys::is_beneath(RootOf(location, &where)->Text(), out->data, entry)) return true;
  return errno == EXDEV ? Outside(where) : Fail();
}

bool Win32FileManager::IsReservedDeviceName(const char* name) {
  static const char* const plain[] = {"AUX", "CON", "NUL", "PRN"};
  static const char* const numbered[] = {"COM", "LPT"};
  auto ends = [](char c) { return c == 0 || c == '.'; };
  // Compares the first three letters without case and needs the name to end there or at a dot:
  // 'con.txt' and 'COM1' match, 'console' and 'COM0' do not. A numbered name reads name[4] only
  // after name[3] has been seen to be a digit.
  if (strlen(name) < 3) return false;
  for (const char* word : plain)
    if (compare_nocase(name, word, 3) == 0 && ends(name[3])) return true;
  for (const char* word : numbered)
    if (compare_nocase(name, word, 3) == 0 && name[3] >= '1' && name[3] <= '9' && ends(name[4]))
      return true;
  return false;
}

char Win32FileManager::Path_Separator() { return '/'; }

char* Win32FileManager::NormalizePath(const char* path, int32_t* length, int32_t* size) {
  while (sys::is_separator(*path)) ++path;
  Win32FilePath normalized(path);
  return normalized.NormalizedText(length, size);
}

// Opening files

static Disposition disposition_from_flags(int32_t flags) {
  // The first matching flag wins: FileCreate | FileTruncate opens with CreateAlways, and
  // FileCreateOnly overrides both.
  if (flags & FileCreateOnly) return Disposition::CreateNew;
  if (flags & FileTruncate) return Disposition::CreateAlways;
  if (flags & (FileCreate | FileAppend)) return Disposition::OpenAlways;
  return Disposition::OpenExisting;
}

File* Win32FileManager::Open(const char* path, int32_t flags) {
  return OpenBelow(nullptr, nullptr, path, flags);
}

File* Win32FileManager::OpenBelow(const char* root, const char* where, const char* path, int32_t flags) {
  if (!ReserveHandles(1)) return nullptr;
  Disposition disposition = disposition_from_flags(flags);
  int handle = root ? sys::open_file_beneath(root, path, flags, disposition)
                    : sys::open_file(path, flags, disposition);
  // With a root, the open itself is made beneath it; EXDEV then means the path led out of the
  // root.
  if (handle < 0 && root && errno == EXDEV) return Outside(where), nullptr;
  // Append seeks to the end once here; if that fails, the fresh descriptor is closed before null
  // is returned.
  if (handle < 0 || ((flags & FileAppend) && sys::seek_end(handle) < 0)) {
    Fail();
    if (handle >= 0) sys::close_file(handle);
    return nullptr;
  }
  // Only the read and write bits are kept, as the access that Reactivate reopens with.
  return Pooled(new Win32File(this, path, handle, flags & (FileRead | FileWrite)), flags);
}

File* Win32FileManager::MakeTemporary(const char* prefix, char** name, int32_t flags) {
  if (!ReserveHandles(1)) return nullptr;
  // Create-only makes an existing name an EEXIST failure, reported below as no unique name found,
  // instead of reusing that file.
  flags |= FileCreate | FileCreateOnly;
  std::string made;
  int handle = sys::create_unique_file(prefix, flags, &made);
  if (handle < 0 && errno == EEXIST) {
    SetError(String("Unable to generate unique temporary filename"));
    return nullptr;
  }
  if (handle < 0) return Fail(), nullptr;
  *name = duplicate_text(made.c_str());
  // *name is allocated by duplicate_text and is released with free by the located form below.
  return Pooled(new Win32File(this, *name, handle, flags & (FileRead | FileWrite)), flags);
}

File* Win32FileManager::MakeTemporary(FileLocation location, const char* prefix, char** name,
                                      int32_t flags) {
  String resolved;
  char* full_name;
  // Resolved with a counter on it, so that every name made lies below the root
  // and is the file that the caller's prefix with that counter names, also for
  // a prefix that ends in a separator, "." or "..".
  if (!ResolveText(location, (std::string(prefix) + ".0").c_str(), &resolved, true)) return nullptr;
  // Drops the two characters of '.0': with root '/data' and prefix 'logs/tmp', resolved is
  // '/data/logs/tmp.0' and full is '/data/logs/tmp'.
  std::string full(resolved.data, static_cast<size_t>(resolved.length) - 2);
  File* file = MakeTemporary(full.c_str(), &full_name, flags);
  // On success *name becomes the caller's prefix followed by whatever create_unique_file appended
  // after full, so it stays relative to the root; the full name is then freed.
  if (!file) return nullptr;
  *name = duplicate_text((std::string(prefix) + (full_name + full.size())).c_str());
  free(full_name);
  return file;
}

File* Win32FileManager::MakeTemporary(FileLocation location, const char* directory,
                                      const char* prefix, char** name, int32_t flags) {
  // The prefix must be a single name; directory '' or '.' means the root itself, and 'logs' with
  // prefix 'a' becomes 'logs/a'.
  if (strpbrk(prefix, "/\\")) {
    SetError(String("Invalid temporary filename prefix"));
    return nullptr;
  }
  std::string path = directory;
  if (path.empty() || path == ".") path.clear();
  else if (!sys::is_separator(path.back())) path += '/';
  return MakeTemporary(location, (path + prefix).c_str(), name, flags);
}

// Operations by full path

bool Win32FileManager::Delete(const char* path) { return sys::delete_file(path) || Fail(); }

bool Win32FileManager::Copy(const char* source, const char* target) {
  // Only Copied counts as success; SameFile has its own message, and any other result reports the
  // system error.
  sys::CopyResult result = sys::copy_file(source, target);
  if (result == sys::CopyResult::SameFile) {
    SetError(String("The source and the target are the same file"));
    return false;
  }
  return result == sys::CopyResult::Copied || Fail();
}

bool Win32FileManager::Rename(const char* source, const char* target) {
  if (sys::move_file(source, target) == sys::CopyResult::Copied) return true;
  // Only an access-denied failure is retried; if the target cannot even be opened for writing,
  // that open's error is reported at once.
  if (!sys::is_access_denied(errno)) return Fail();
  // The target may be held by another process: wait while it can be opened.
  int handle = sys::open_file(target, sys::AccessWrite, Disposition::OpenExisting);
  if (handle < 0) return Fail();
  sys::close_file(handle);
  // Retries until the application's global timeout expires, pausing between attempts; any error
  // other than access denied ends the loop.
  while (!TimedOut()) {
    if (sys::move_file(source, target) == sys::CopyResult::Copied) return true;
    if (!sys::is_access_denied(errno)) return Fail();
    Pause();
  }
  SetError(String("Timed out waiting to rename the file"));
  return false;
}

bool Win32FileManager::TouchFile(const char* path) {
  if (!ReserveHandles(1)) return false;
  // OpenAlways creates a missing file; the descriptor is closed whether or not touch_file
  // succeeds.
  int handle = sys::open_file(path, sys::AccessRead | sys::AccessWrite, Disposition::OpenAlways);
  if (handle < 0) return Fail();
  bool touched = sys::touch_file(handle) || Fail();
  sys::close_file(handle);
  return touched;
}

bool Win32FileManager::Exists(const char* path, bool* exists) {
  sys::FileInfo info;
  *exists = sys::stat_path(path, &info);
  // A not-found error is a successful answer with *exists false; any other stat failure is
  // reported.
  return *exists || sys::is_not_found(errno) || Fail();
}

bool Win32FileManager::Size(const char* path, int32_t* size) {
  sys::FileInfo info;
  if (!ReserveHandles(1)) return false;
  // The size keeps only its low 32 bits: 5000000000 bytes reports 705032704, and sizes from
  // 2147483648 to 4294967295 come out negative.
  if (!sys::stat_path(path, &info)) return Fail();
  *size = static_cast<int32_t>(static_cast<uint32_t>(info.size));  // the low 32 bits
  return true;
}

bool Win32FileManager::IsDirectory(const char* path, bool* directory) {
  sys::FileInfo info;
  if (!sys::stat_path(path, &info)) return Fail();
  *directory = info.directory;
  return true;
}

bool Win32FileManager::Time(const char* path, int64_t* time) {
  sys::FileInfo info;
  if (!ReserveHandles(1)) return false;
  if (!sys::stat_path(path, &info)) return Fail();
  *time = info.modified;
  return true;
}

bool Win32FileManager::MakeDirectory(const char* path) { return sys::make_directory(path) || Fail(); }
bool Win32FileManager::RemoveDirectory(const char* path) {
  return sys::remove_directory(path) || Fail();
}

bool Win32FileManager::MakeSymbolicLink(const char*, const char*) {
  SetError(String("Win32FileManager::MakeSymbolicLink is not implemented"));
  return false;
}

bool Win32FileManager::Mode(const char* path, int32_t* mode) {
  sys::FileInfo info;
  if (!sys::stat_path(path, &info)) return Fail();
  *mode = static_cast<int32_t>(info.mode);
  return true;
}

bool Win32FileManager::Change_Mode(const char* path, int32_t mode) {
  return sys::change_mode(path, static_cast<uint32_t>(mode)) || Fail();
}

// Operations by location: resolve, then the full-path form.

File* Win32FileManager::Open(FileLocation location, const char* path, int32_t flags) {
  String full;
  const char* where;
  // Opened beneath the root itself, so that no link can be swapped in after the check.
  if (!ResolveText(location, path, &full)) return nullptr;
  // where is filled by RootOf for the EXDEV message; RootOf cannot be null here, because
  // ResolveText succeeded for the same location.
  return OpenBelow(RootOf(location, &where)->Text(), where, full.data, flags);
}

int32_t Win32FileManager::Lock(FileLocation location, const char* path) {
  String full;
  // Both refusals return 2 with the error set.
  if (!ResolveText(location, path, &full, true)) return 2;
  // The root is a directory, never a lock, and the lock's temporary file
  // would lie beside it.
  if (full == RootOf(location, nullptr)->Text()) {
    errno = EISDIR;
    return Fail(), 2;
  }
  return Lock(full.data);
}

bool Win32FileManager::Delete(FileLocation location, const char* path) {
  String full;
  return ResolveText(location, path, &full, true) && Delete(full.data);
}

bool Win32FileManager::Copy(FileLocation source_location, const char* source,
                            FileLocation target_location, const char* target) {
  String from, to;
  // The two paths may lie under different roots; both resolve before anything is copied, and a
  // failing source skips the target.
  return ResolveText(source_location, source, &from) && ResolveText(target_location, target, &to) &&
         Copy(from.data, to.data);
}

bool Win32FileManager::Rename(FileLocation source_location, const char* source,
                              FileLocation target_location, const char* target) {
  String from, to;
  return ResolveText(source_location, source, &from, true) &&
         ResolveText(target_location, target, &to, true) && Rename(from.data, to.data);
}

bool Win32FileManager::TouchFile(FileLocation location, const char* path) {
  String full;
  return ResolveText(location, path, &full) && TouchFile(full.data);
}

bool Win32FileManager::Exists(FileLocation location, const char* path, bool* exists) {
  String full;
  return ResolveText(location, path, &full) && Exists(full.data, exists);
}

bool Win32FileManager::Size(FileLocation location, const char* path, int32_t* size) {
  String full;
  return ResolveText(location, path, &full) && Size(full.data, size);
}

bool Win32FileManager::IsDirectory(FileLocation location, const char* path, bool* directory) {
  String full;
  return ResolveText(location, path, &full) && IsDirectory(full.data, directory);
}

bool Win32FileManager::Time(FileLocation location, const char* path, int64_t* time) {
  String full;
  return ResolveText(location, path, &full) && Time(full.data, time);
}

bool Win32FileManager::MakeDirectory(FileLocation location, const char* path) {
  String full;
  return ResolveText(location, path, &full, true) && MakeDirectory(full.data);
}

bool Win32FileManager::RemoveDirectory(FileLocation location, const char* path) {
  String full;
  return ResolveText(location, path, &full, true) && RemoveDirectory(full.data);
}

bool Win32FileManager::MakeSymbolicLink(FileLocation target_location, const char* target,
                                        FileLocation link_location, const char* link) {
  String from, to;
  return ResolveText(target_location, target, &from) && ResolveText(link_location, link, &to, true) &&
         MakeSymbolicLink(from.data, to.data);
}

bool Win32FileManager::Mode(FileLocation location, const char* path, int32_t* mode) {
  String full;
  return ResolveText(location, path, &full) && Mode(full.data, mode);
}

bool Win32FileManager::Change_Mode(FileLocation location, const char* path, int32_t mode) {
  String full;
  return ResolveText(location, path, &full) && Change_Mode(full.data, mode);
}

bool Win32FileManager::Directory_Listing(FileLocation location, const char* path,
                                         List<String>* names) {
  String full;
  std::vector<std::string> entries;
  if (!ResolveText(location, path, &full)) return false;
  // On failure no names are added; otherwise each entry is appended in the order that
  // list_directory gave.
  if (!sys::list_directory(full.data, &entries)) return Fail();
  for (const std::string& entry : entries)
    names->Insert(new String(entry.data(), static_cast<int32_t>(entry.size())), ListPosition::Back);
  return true;
}
