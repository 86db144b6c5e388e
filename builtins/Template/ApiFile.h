// The framework's file interfaces with bodies made of host calls, so that the
// compiled-file writer writes through the engine.
#pragma once

#include "builtins/binding/BuiltinLibrary.h"
#include "framework/File.h"

namespace templatelib {

// Every path operation comes in two forms. The form without a location forwards to the located
// form with FileLocationScript, so its host location is 1. Errors are recorded through the base
// class's SetError, and the bool or null results tell callers when to read them.
class APIFileManager : public FileManager {
public:
  // The base is given nullptr. The program pointer is only borrowed, and every host call is made
  // through it.
  explicit APIFileManager(TnProgram* program) : FileManager(nullptr), program(program) {}

  File* Open(FileLocation location, const char* path, int32_t flags) override;
  File* Open(const char* path, int32_t flags) override { return Open(FileLocationScript, path, flags); }
  int32_t Lock(FileLocation location, const char* path) override;
  int32_t Lock(const char* path) override { return Lock(FileLocationScript, path); }
  bool Delete(FileLocation location, const char* path) override;
  bool Delete(const char* path) override { return Delete(FileLocationScript, path); }
  bool Copy(FileLocation, const char*, FileLocation, const char*) override;
  // The short Copy forwards to the located Copy, which always fails as unimplemented.
  bool Copy(const char* source, const char* target) override {
    return Copy(FileLocationScript, source, FileLocationScript, target);
  }
  bool Rename(FileLocation source_location, const char* source, FileLocation target_location,
              const char* target) override;
  bool Rename(const char* source, const char* target) override {
    return Rename(FileLocationScript, source, FileLocationScript, target);
  }
  bool TouchFile(FileLocation location, const char* path) override;
  bool TouchFile(const char* path) override { return TouchFile(FileLocationScript, path); }
  bool Exists(FileLocation location, const char* path, bool* exists) override;
  bool Exists(const char* path, bool* exists) override { return Exists(FileLocationScript, path, exists); }
  bool Size(FileLocation location, const char* path, int32_t* size) override;
  bool Size(const char* path, int32_t* size) override { return Size(FileLocationScript, path, size); }
  bool IsDirectory(FileLocation location, const char* path, bool* directory) override;
  bool IsDirectory(const char* path, bool* directory) override {
    return IsDirectory(FileLocationScript, path, directory);
  }
  bool Time(FileLocation location, const char* path, int64_t* time) override;
  bool Time(const char* path, int64_t* time) override { return Time(FileLocationScript, path, time); }
  bool MakeDirectory(FileLocation location, const char* path) override;
  bool MakeDirectory(const char* path) override { return MakeDirectory(FileLocationScript, path); }
  bool RemoveDirectory(FileLocation location, const char* path) override;
  bool RemoveDirectory(const char* path) override { return RemoveDirectory(FileLocationScript, path); }
  bool MakeSymbolicLink(FileLocation target_location, const char* target, FileLocation link_location,
                        const char* link) override;
  bool MakeSymbolicLink(const char* target, const char* link) override {
    return MakeSymbolicLink(FileLocationScript, target, FileLocationScript, link);
  }
  bool Mode(FileLocation location, const char* path, int32_t* mode) override;
  bool Mode(const char* path, int32_t* mode) override { return Mode(FileLocationScript, path, mode); }
  bool Change_Mode(FileLocation location, const char* path, int32_t mode) override;
  bool Change_Mode(const char* path, int32_t mode) override { return Change_Mode(FileLocationScript, path, mode); }
  File* MakeTemporary(FileLocation location, const char* directory, const char* prefix, char** name,
                      int32_t flags) override;
  // Forwards to the located form that takes no directory, so no '/' joining happens on this path.
  File* MakeTemporary(const char* prefix, char** name, int32_t flags) override {
    return MakeTemporary(FileLocationScript, prefix, name, flags);
  }
  File* MakeTemporary(FileLocation location, const char* prefix, char** name, int32_t flags) override;
  bool Directory_Listing(FileLocation location, const char* path, List<String>* names) override;
  char Path_Separator() override { return tnFile_Path_Separator(program); }
  // Answers nullptr without setting an error or touching the two int32_t outputs.
  char* NormalizePath(const char*, int32_t*, int32_t*) override { return nullptr; }

private:
  // A negative host result fails with the host's error text.
  bool Checked(int32_t result);
  bool Unimplemented(const char* operation);

  // Borrowed from the caller, never freed here, and must outlive the manager and every file it
  // opens.
  TnProgram* program;
};

// Owns one host handle, which the destructor closes. Its failures record the handle's own error
// text, and the counting calls return negative host results unchanged after recording them.
class APIFile : public File {
public:
  // The framework name is left empty; the host handle alone identifies the file.
  APIFile(FileManager* manager, TnProgram* program, TnFile* handle)
      : File(manager, ""), program(program), handle(handle) {}
  ~APIFile() override { tnFile_Close(handle); }

  // The host answers either the id or a negative error; Checked writes the id only on success.
  bool OwnerID(int32_t* id) override { return Checked(tnFile_OwnerID(handle), id); }
  bool GroupID(int32_t* id) override { return Checked(tnFile_GroupID(handle), id); }
  // Read, Write, Seek, Tell and Length return the host's count or position as is, so a negative
  // value means failure with the error already recorded.
  int32_t Read(void* buffer, int32_t length) override { return Fetched(tnFile_Read(handle, buffer, length)); }
  int32_t Write(const void* buffer, int32_t length) override { return Fetched(tnFile_Write(handle, buffer, length)); }
  int32_t Seek(int32_t position) override { return Fetched(tnFile_Seek(handle, position)); }
  int32_t Tell() override { return Fetched(tnFile_Tell(handle)); }
  int32_t Length() override { return Fetched(tnFile_Length(handle)); }
  bool IsDirectory(bool*) override;
  // Mode 1 becomes host mode 2 and every other mode becomes host mode 1: for example, mode 0 is
  // sent as 1.
  bool Lock(int32_t mode, int32_t offset, int32_t length) override {
    return Fetched(tnFile_Lock(handle, mode == 1 ? 2 : 1, offset, length)) >= 0;
  }
  // Does nothing, to match Map, which never maps anything.
  void Unmap() override {}
  bool Release(int32_t offset, int32_t length) override { return Fetched(tnFile_Release(handle, offset, length)) >= 0; }
  const char* Map(int32_t, int32_t) override;
  // Reactivate and Deactivate report success without any host call.
  bool Reactivate(String*) override { return true; }
  bool Deactivate() override { return true; }

private:
  int32_t Fetched(int32_t result);
  bool Checked(int32_t result, int32_t* out);

  TnProgram* program;
  // Closed only by the destructor, so it stays open for the whole life of the object.
  TnFile* handle;
};

// The host location of a framework location: the script directory stays, all
// else is the data directory.
int32_t host_file_location(FileLocation location);

}  // namespace templatelib
