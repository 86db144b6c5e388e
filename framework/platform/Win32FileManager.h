// The file manager of the programs: roots for data, scripts and temporary
// files, path arithmetic that keeps paths inside their root, and files on the
// platform layer.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/File.h"
#include "framework/platform/FileSystem.h"

// A path split into components, both '/' and '\' separating them. Component 0
// of a path that begins with a separator is its root, "/".
class Win32FilePath {
public:
  explicit Win32FilePath(const char* text);
  Win32FilePath(char* text, bool copy);  // adopts a heap (malloc) text unless copy
  Win32FilePath(const char* base, const char* relative);
  Win32FilePath(const Win32FilePath&) = delete;
  Win32FilePath& operator=(const Win32FilePath&) = delete;
  virtual ~Win32FilePath();

  void Split();
  // Builds the components that remain once "." and ".." are resolved.
  void Normalize();
  // Replaces the text by the normalized text.
  void Rewrite();
  // Text of component i; a String without a buffer outside the range.
  String Component(int32_t i) const;
  String Join(int32_t first, int32_t last) const;
  // The last kept component; "." for none, a lone root, or a trailing "..".
  String Basename();
  // Every kept component of this path equals the one at its place in other.
  bool IsPrefixOf(Win32FilePath& other);
  // Heap text (malloc): the kept components joined by '/', "." for none.
  char* NormalizedText(int32_t* length, int32_t* size);
  const char* Text() const { return text; }

private:
  int32_t ComponentLength(int32_t i) const;
  bool ComponentIs(int32_t i, const char* word) const;
  bool IsRoot(int32_t i) const { return absolute && i == 0; }
  void Kept();

  char* text;
  int32_t count = 0;
  int32_t* offsets = nullptr;
  bool absolute = false;
  int32_t keptCount = -1;  // -1 until normalized
  int32_t* kept = nullptr;
};

class Win32FileManager : public FileManager {
public:
  explicit Win32FileManager(TarnApplication* application);
  ~Win32FileManager() override;
  File* Open(FileLocation location, const char* path, int32_t flags) override;
  File* Open(const char* path, int32_t flags) override;
  int32_t Lock(FileLocation location, const char* path) override;
  int32_t Lock(const char* path) override;
  bool Delete(FileLocation location, const char* path) override;
  bool Delete(const char* path) override;
  bool Copy(FileLocation source_location, const char* source, FileLocation target_location,
            const char* target) override;
  bool Copy(const char* source, const char* target) override;
  bool Rename(FileLocation source_location, const char* source, FileLocation target_location,
              const char* target) override;
  bool Rename(const char* source, const char* target) override;
  bool TouchFile(FileLocation location, const char* path) override;
  bool TouchFile(const char* path) override;
  bool Exists(FileLocation location, const char* path, bool* exists) override;
  bool Exists(const char* path, bool* exists) override;
  bool Size(FileLocation location, const char* path, int32_t* size) override;
  bool Size(const char* path, int32_t* size) override;
  bool IsDirectory(FileLocation location, const char* path, bool* directory) override;
  bool IsDirectory(const char* path, bool* directory) override;
  bool Time(FileLocation location, const char* path, int64_t* time) override;
  bool Time(const char* path, int64_t* time) override;
  bool MakeDirectory(FileLocation location, const char* path) override;
  bool MakeDirectory(const char* path) override;
  bool RemoveDirectory(FileLocation location, const char* path) override;
  bool RemoveDirectory(const char* path) override;
  bool MakeSymbolicLink(FileLocation target_location, const char* target,
                        FileLocation link_location, const char* link) override;
  bool MakeSymbolicLink(const char* target, const char* link) override;
  bool Mode(FileLocation location, const char* path, int32_t* mode) override;
  bool Mode(const char* path, int32_t* mode) override;
  bool Change_Mode(FileLocation location, const char* path, int32_t mode) override;
  bool Change_Mode(const char* path, int32_t mode) override;
  File* MakeTemporary(FileLocation location, const char* directory, const char* prefix,
                      char** name, int32_t flags) override;
  File* MakeTemporary(const char* prefix, char** name, int32_t flags) override;
  File* MakeTemporary(FileLocation location, const char* prefix, char** name,
                      int32_t flags) override;
  bool Directory_Listing(FileLocation location, const char* path, List<String>* names) override;
  char Path_Separator() override;
  char* NormalizePath(const char* path, int32_t* length, int32_t* size) override;

  virtual bool SetScriptDirectory(const char* path);
  virtual bool SetDataDirectory(const char* path);
  virtual bool SetTemporaryDirectory(const char* path);
  // The normalized full path below the location's root; the caller deletes it.
  virtual bool Resolve(FileLocation location, const char* path, Win32FilePath** out);
  virtual bool IsReservedDeviceName(const char* name);

  // The system's text for the call that failed just now.
  String SystemErrorText();

private:
  enum RootKind { DataRoot, ScriptRoot, TemporaryRoot };
  Win32FilePath*& Root(RootKind kind);
  bool SetRoot(RootKind kind, const char* path);
  // The root of a location and the name its messages give it; null without one.
  Win32FilePath* RootOf(FileLocation location, const char** where);
  // Resolve's text, also resolved beneath the root on the file system: the
  // whole path, or with entry only the directory that holds its last component.
  bool ResolveText(FileLocation location, const char* path, String* out, bool entry = false);
  bool Outside(const char* where);  // the message of a path that leads out; false
  // Open; with a root, the path (which begins with it) is opened beneath it.
  File* OpenBelow(const char* root, const char* where, const char* path, int32_t flags);
  bool Fail();  // the system's text as the error; false
  bool TimedOut();
  void Pause();
  File* Pooled(File* file, int32_t flags);

  Win32FilePath* scriptRoot = nullptr;
  Win32FilePath* dataRoot = nullptr;
  Win32FilePath* temporaryRoot = nullptr;
};

class Win32File : public File {
public:
  Win32File(FileManager* manager, const char* name, int handle, int32_t access);
  ~Win32File() override;
  bool OwnerID(int32_t* id) override;
  bool GroupID(int32_t* id) override;
  int32_t Read(void* buffer, int32_t length) override;
  int32_t Write(const void* buffer, int32_t length) override;
  int32_t Seek(int32_t position) override;
  int32_t Tell() override;
  int32_t Length() override;
  bool IsDirectory(bool* directory) override;
  bool Lock(int32_t mode, int32_t offset, int32_t length) override;
  void Unmap() override;
  bool Release(int32_t offset, int32_t length) override;
  const char* Map(int32_t offset, int32_t length) override;
  bool Reactivate(String* error) override;
  bool Deactivate() override;
  // Gives back the resident pages of the current view wholly inside
  // [begin, end), for a reader that has moved past them; reading them again
  // reads the file anew. Returns where the pages given back end: begin when
  // there were none or the range is not in the view.
  const char* ReleaseViewed(const char* begin, const char* end);

private:
  struct Range {
    int64_t begin, end;
  };
  bool EnsureActive();
  int CheckRange(int32_t offset, int32_t length);
  bool Fail();
  int32_t FailCount();
  int32_t Position(int64_t position);

  int handle;
  sys::View mapping;
  const char* view = nullptr;
  int32_t access;  // the access bits of the open, reused to reopen
  int64_t savedPosition = 0;
  sys::FileInfo identity;    // device and inode that a reopen must find again
  std::vector<Range> locked;  // byte ranges this file holds locks on
};
