// Files and the file manager: the two interfaces through which programs touch
// the file system, with a pool that caps the handles held open at once.
#pragma once

#include <cstdint>

#include "framework/List.h"
#include "framework/String.h"

class FileManager;
class TarnApplication;

// Root of a path given with a location.
enum FileLocation : int32_t {
  FileLocationData = 0,
  FileLocationScript = 1,
  FileLocationTemporary = 2,  // the data directory when no temporary one is set
};

// Bits of the flags of FileManager::Open and FileManager::MakeTemporary.
enum FileOpenFlags : int32_t {
  FileRead = 0x01,
  FileWrite = 0x02,
  FileCreate = 0x04,
  FileTruncate = 0x08,    // create, or empty an existing file
  FileAppend = 0x10,      // create when missing; start at the end
  FileCreateOnly = 0x20,  // fail when the file exists
  FileUnpooled = 0x40,    // never closed by the handle pool
};

// An open file. Deleting it closes it and takes it out of its manager's pool.
class File {
public:
  File(FileManager* manager, const char* name);
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  virtual ~File();
  virtual bool OwnerID(int32_t* id) = 0;
  virtual bool GroupID(int32_t* id) = 0;
  virtual int32_t Read(void* buffer, int32_t length) = 0;
  virtual int32_t Write(const void* buffer, int32_t length) = 0;
  virtual int32_t Seek(int32_t position) = 0;
  virtual int32_t Tell() = 0;
  virtual int32_t Length() = 0;
  virtual bool IsDirectory(bool* directory) = 0;
  // Waits until the range is locked; mode 1 exclusive, others shared.
  virtual bool Lock(int32_t mode, int32_t offset, int32_t length) = 0;
  virtual void Unmap() = 0;
  virtual bool Release(int32_t offset, int32_t length) = 0;
  // Read-only view; length -1 runs to the end of the file.
  virtual const char* Map(int32_t offset, int32_t length) = 0;
  // Called by the manager only: reopen at the saved position, or close.
  virtual bool Reactivate(String* error) = 0;
  virtual bool Deactivate() = 0;
  virtual void SetError(const String& text);
  virtual const String& Error();

  int32_t WriteString(const String& text) { return Write(text.data, text.length); }
  int32_t ReadBytes(void* buffer, int32_t length) { return Read(buffer, length); }
  int32_t WriteBytes(const void* buffer, int32_t length) { return Write(buffer, length); }

protected:
  FileManager* manager;  // not owned
  char* name;            // full path, kept to reopen the file
  String error;
};

// Names, creates and inspects files by path. Each odd-slot operation takes a
// location and a path below its root; its twin takes a full path.
class FileManager {
public:
  explicit FileManager(TarnApplication* application);
  FileManager(const FileManager&) = delete;
  FileManager& operator=(const FileManager&) = delete;
  // Forgets the pool; its files must be deleted before the manager.
  virtual ~FileManager();
  virtual File* Open(FileLocation location, const char* path, int32_t flags) = 0;
  virtual File* Open(const char* path, int32_t flags) = 0;
  // 0 the lock is taken, 1 timed out, 2 error; deleting the file releases it.
  virtual int32_t Lock(FileLocation location, const char* path) = 0;
  virtual int32_t Lock(const char* path) = 0;
  virtual bool Delete(FileLocation location, const char* path) = 0;
  virtual bool Delete(const char* path) = 0;
  virtual bool Copy(FileLocation source_location, const char* source,
                    FileLocation target_location, const char* target) = 0;
  virtual bool Copy(const char* source, const char* target) = 0;
  virtual bool Rename(FileLocation source_location, const char* source,
                      FileLocation target_location, const char* target) = 0;
  virtual bool Rename(const char* source, const char* target) = 0;
  virtual bool TouchFile(FileLocation location, const char* path) = 0;
  virtual bool TouchFile(const char* path) = 0;
  // A missing file is no failure: exists is false then.
  virtual bool Exists(FileLocation location, const char* path, bool* exists) = 0;
  virtual bool Exists(const char* path, bool* exists) = 0;
  virtual bool Size(FileLocation location, const char* path, int32_t* size) = 0;
  virtual bool Size(const char* path, int32_t* size) = 0;
  virtual bool IsDirectory(FileLocation location, const char* path, bool* directory) = 0;
  virtual bool IsDirectory(const char* path, bool* directory) = 0;
  // Last-write time in seconds since 1970.
  virtual bool Time(FileLocation location, const char* path, int64_t* time) = 0;
  virtual bool Time(const char* path, int64_t* time) = 0;
  virtual bool MakeDirectory(FileLocation location, const char* path) = 0;
  virtual bool MakeDirectory(const char* path) = 0;
  virtual bool RemoveDirectory(FileLocation location, const char* path) = 0;
  virtual bool RemoveDirectory(const char* path) = 0;
  virtual bool MakeSymbolicLink(FileLocation target_location, const char* target,
                                FileLocation link_location, const char* link) = 0;
  virtual bool MakeSymbolicLink(const char* target, const char* link) = 0;
  virtual bool Mode(FileLocation location, const char* path, int32_t* mode) = 0;
  virtual bool Mode(const char* path, int32_t* mode) = 0;
  virtual bool Change_Mode(FileLocation location, const char* path, int32_t mode) = 0;
  virtual bool Change_Mode(const char* path, int32_t mode) = 0;
  // Creates a new file named prefix + "." + a hexadecimal counter; the name
  // comes back as a heap text (malloc) that the caller frees.
  virtual File* MakeTemporary(FileLocation location, const char* directory, const char* prefix,
                              char** name, int32_t flags) = 0;
  virtual File* MakeTemporary(const char* prefix, char** name, int32_t flags) = 0;
  virtual File* MakeTemporary(FileLocation location, const char* prefix, char** name,
                              int32_t flags) = 0;
  // Appends every entry name of the directory as a new String.
  virtual bool Directory_Listing(FileLocation location, const char* path, List<String>* names) = 0;
  virtual const String& Error();
  virtual void SetError(const String& text);
  virtual char Path_Separator() = 0;
  // Heap text (malloc) that the caller frees.
  virtual char* NormalizePath(const char* path, int32_t* length, int32_t* size) = 0;

  // The handle pool.
  virtual bool ReserveHandles(int32_t count);
  virtual File* AddActive(File* file);
  virtual void Forget(File* file);
  virtual bool Deactivate(File* file);
  virtual bool Activate(File* file);
  virtual void SetMaxHandles(int32_t count);
  virtual void SetSpareValue(int32_t value);

protected:
  TarnApplication* application;  // not owned; may be null
  String error;
  int32_t maxHandles = 0;  // 0: no cap
  int32_t spare = 0;
  List<File> active{false};    // hold a handle, most recently activated first
  List<File> inactive{false};  // closed, reopened on their next use
};
