// Host-call bodies of the file manager and file that the template compiler
// writes its programs through.
#include "builtins/Template/ApiFile.h"

#include <cstdio>
#include <cstring>

namespace templatelib {

namespace {

// Paths must be NUL-terminated; the byte count is narrowed to int32_t to fit the host calls.
int32_t length_of(const char* text) { return int32_t(std::strlen(text)); }

// The host's last error for a file (or the manager, with no file).
String host_error(TnProgram* program, TnFile* file) {
  int32_t length = 0;
  // The host hands back text plus a length, and the text need not end in a NUL, so the length
  // bounds the copy.
  const char* text = tnFile_Error(program, file, &length);
  // A null text still yields a message, so SetError always receives something to report.
  return text ? String(text, length) : String("Unknown error");
}

}  // namespace

int32_t host_file_location(FileLocation location) { return location == FileLocationScript ? 1 : 2; }

// Zero and positive host results both count as success; only a negative result fails. The error is
// then read from the manager (a null file), not from any open file.
bool APIFileManager::Checked(int32_t result) {
  if (result >= 0) return true;
  SetError(host_error(program, nullptr));
  return false;
}

// Always fails, leaving "APIFileManager::<operation> unimplemented" as the error so callers see
// which call is missing.
bool APIFileManager::Unimplemented(const char* operation) {
  SetError(String("APIFileManager::") + operation + " unimplemented");
  return false;
}

// On success the new APIFile takes over the handle, and deleting it closes that handle. On failure
// no object is made and the host's manager error is recorded.
File* APIFileManager::Open(FileLocation location, const char* path, int32_t flags) {
  TnFile* handle = tnFile_Open(program, host_file_location(location), path, length_of(path), flags);
  if (!handle) {
    SetError(host_error(program, nullptr));
    return nullptr;
  }
  return new APIFile(this, program, handle);
}

// No host call is made; the error is recorded and 2 is answered in place of a lock result.
int32_t APIFileManager::Lock(FileLocation, const char*) {
  Unimplemented("Lock");
  return 2;
}

bool APIFileManager::Delete(FileLocation location, const char* path) {
  return Checked(tnFile_Delete(program, host_file_location(location), path, length_of(path)));
}

bool APIFileManager::Copy(FileLocation, const char*, FileLocation, const char*) { return Unimplemented("Copy"); }

bool APIFileManager::Rename(FileLocation source_location, const char* source, FileLocation target_location,
                            const char* target) {
  return Checked(tnFile_Rename(program, host_file_location(source_location), source, length_of(source),
                               host_file_location(target_location), target, length_of(target)));
}

bool APIFileManager::TouchFile(FileLocation, const char*) { return Unimplemented("TouchFile"); }

// Always reports success; any nonzero host answer counts as existing. IsDirectory below works the
// same way.
bool APIFileManager::Exists(FileLocation location, const char* path, bool* exists) {
  *exists = tnFile_Exists(program, host_file_location(location), path, length_of(path)) != 0;
  return true;
}

// The host result is both status and value: negative fails with the host error, anything else is
// the size. For example, 0 is an empty file and succeeds.
bool APIFileManager::Size(FileLocation location, const char* path, int32_t* size) {
  int32_t result = tnFile_Size(program, host_file_location(location), path, length_of(path));
  if (!Checked(result)) return false;
  *size = result;
  return true;
}

bool APIFileManager::IsDirectory(FileLocation location, const char* path, bool* directory) {
  *directory = tnFile_IsDirectory(program, host_file_location(location), path, length_of(path)) != 0;
  return true;
}

// The host answers an int32_t, which is widened into the int64_t output only after the sign check.
bool APIFileManager::Time(FileLocation location, const char* path, int64_t* time) {
  int32_t result = tnFile_Time(program, host_file_location(location), path, length_of(path));
  if (!Checked(result)) return false;
  *time = result;
  return true;
}

bool APIFileManager::MakeDirectory(FileLocation location, const char* path) {
  return Checked(tnFile_MakeDirectory(program, host_file_location(location), path, length_of(path)));
}

bool APIFileManager::RemoveDirectory(FileLocation location, const char* path) {
  return Checked(tnFile_RemoveDirectory(program, host_file_location(location), path, length_of(path)));
}

bool APIFileManager::MakeSymbolicLink(FileLocation target_location, const char* target, FileLocation link_location,
                                      const char* link) {
  return Checked(tnFile_MakeSymbolicLink(program, host_file_location(target_location), target, length_of(target),
                                         host_file_location(link_location), link, length_of(link)));
}

bool APIFileManager::Mode(FileLocation location, const char* path, int32_t* mode) {
  int32_t result = tnFile_Mode(program, host_file_location(location), path, length_of(path));
  if (!Checked(result)) return false;
  *mode = result;
  return true;
}

bool APIFileManager::Change_Mode(FileLocation location, const char* path, int32_t mode) {
  return Checked(tnFile_Change_Mode(program, host_file_location(location), path, length_of(path), mode));
}

// An empty directory means the prefix is used alone. Otherwise the two are joined with '/'
// whatever Path_Separator reports: directory "tmp" and prefix "tc" give "tmp/tc".
File* APIFileManager::MakeTemporary(FileLocation location, const char* directory, const char* prefix, char** name,
                                    int32_t flags) {
  if (!*directory) return MakeTemporary(location, prefix, name, flags);
  String path = String(directory) + "/" + prefix;
  return MakeTemporary(location, path.CStr(), name, flags);
}

File* APIFileManager::MakeTemporary(FileLocation location, const char* prefix, char** name, int32_t flags) {
  int32_t length = 0;
  // The host fills name; the length it reports is not kept.
  TnFile* handle = tnFile_MakeTemporary(program, host_file_location(location), prefix, length_of(prefix), flags, name,
                                        &length);
  if (!handle) {
    SetError(host_error(program, nullptr));
    return nullptr;
  }
  return new APIFile(this, program, handle);
}

// Names are appended at the back in the order the host lists them, after anything already in
// names; on failure nothing is appended.
bool APIFileManager::Directory_Listing(FileLocation location, const char* path, List<String>* names) {
  TnVariableList* list = tnVariableList_Allocate();
  int32_t result = tnDirectory_Listing(program, host_file_location(location), path, length_of(path), list);
  if (result >= 0) {
    for (TnVariable* entry = tnVariableList_First(list); entry; entry = tnVariableList_Next(list)) {
      int32_t length = 0;
      const char* text = tnVariable_Value(entry, &length);
      names->Insert(new String(text, length), ListPosition::Back);
    }
  }
  // The list is freed whatever the outcome, and only then does Checked turn a negative result into
  // the host's manager error.
  tnVariableList_Free(list);
  return Checked(result);
}

// Passes the host result through unchanged, recording this file's own error (not the manager's)
// when it is negative.
int32_t APIFile::Fetched(int32_t result) {
  if (result < 0) SetError(host_error(program, handle));
  return result;
}

// The output is written only on success, so a failed call leaves *out as it was.
bool APIFile::Checked(int32_t result, int32_t* out) {
  if (Fetched(result) < 0) return false;
  *out = result;
  return true;
}

bool APIFile::IsDirectory(bool*) {
  SetError("APIFile::IsDirectory unimplemented");
  return false;
}

const char* APIFile::Map(int32_t, int32_t) {
  SetError("APIFile::Map unimplemented");
  return nullptr;
}

}  // namespace templatelib
