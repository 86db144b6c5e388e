// The file_ builtins and their kin, with the root given by a location
// argument: directory listings, whole and partial reads, exclusive creation,
// appending, and lock files.
#include <algorithm>

#include "builtins/File/FileLibrary.h"

namespace filelib {

namespace {

TnVariable* parameter(TnVariableHash* parameters, int32_t i) { return tnVariableHash_Index(parameters, i); }

int32_t location(TnVariableHash* parameters) { return location_parameter(parameter(parameters, 1)); }

// The file's bytes in a host block: length and room for a NUL.
char* host_buffer(TnProgram* program, int32_t length) {
  return static_cast<char*>(tnProgram_Allocate(program, length + 1));
}

// (path, location, &data) written into a file opened with flags: the bytes
// written, or -1. A new file must not exist, and is made only if it still does
// not when opened; an appended one must exist.
int32_t write_file(TnProgram* program, TnVariableHash* parameters, int32_t flags) {
  PathArgument path(program, parameters, 0);
  int32_t where = location(parameters);
  bool create = flags & 0x04;
  if ((tnFile_Exists(program, where, path.Text(), path.Length()) != 0) == create) return -1;
  TnFile* file = tnFile_Open(program, where, path.Text(), path.Length(), create ? flags | kCreateOnly : flags);
  if (!file) return -1;
  int32_t length = 0;
  const char* data = tnVariable_Value(parameter(parameters, 2), &length);
  int32_t written = tnFile_Write(file, data, length);
  tnFile_Close(file);
  return written == length ? written : -1;
}

// The bytes of an open file from offset, length of them at most (all when
// negative) and never more than the file holds; the count read, or -1.
int32_t read_range(TnProgram* program, TnFile* file, int32_t offset, int32_t length, TnVariable* data) {
  int32_t size = tnFile_Length(file);
  if (size < 0) return -1;
  int32_t available = std::max(size - offset, 0);
  if (length < 0 || length > available) length = available;
  length = std::min(length, INT32_MAX - 1);
  char* buffer = host_buffer(program, length);
  int32_t n = offset > 0 && tnFile_Seek(file, offset) < 0 ? -1 : tnFile_Read(file, buffer, length);
  if (n < 0) {
    tnProgram_Free(program, buffer);
    return -1;
  }
  tnVariable_SetValue_Nocopy(data, buffer, n, length + 1);
  return n;
}

}  // namespace

}  // namespace filelib

using namespace filelib;

// (path, location, &entries): entries[1..] = the names listed; the host's answer.
TARN_EXPORT TARN_BODY(bi_dir) {
  PathArgument path(program, parameters, 0);
  TnVariable* entries = parameter(parameters, 2);
  TnVariableList* list = tnVariableList_Allocate();
  int32_t answer = tnDirectory_Listing(program, location(parameters), path.Text(), path.Length(), list);
  int32_t index = 0;
  for (TnVariable* entry = tnVariableList_First(list); entry; entry = tnVariableList_Next(list))
    tnVariable_Set_Array_Element(++index, entry, entries);
  tnVariableList_Free(list);
  return tnVariable_SetValue_Integer(result, answer), 0;
}

// (path, location, &data): the whole file into data; its size, or -1.
TARN_EXPORT TARN_BODY(bi_file_read) {
  PathArgument path(program, parameters, 0);
  int32_t where = location(parameters);
  int32_t size = tnFile_Size(program, where, path.Text(), path.Length());
  TnFile* file = size >= 0 && size < INT32_MAX ? tnFile_Open(program, where, path.Text(), path.Length(), kRead)
                                                : nullptr;
  if (!file) return tnVariable_SetValue_Integer(result, -1), 0;
  char* buffer = host_buffer(program, size);
  int32_t n = tnFile_Read(file, buffer, size);
  tnFile_Close(file);
  if (n != size) {
    tnProgram_Free(program, buffer);
    return tnVariable_SetValue_Integer(result, -1), 0;
  }
  tnVariable_SetValue_Nocopy(parameter(parameters, 2), buffer, size, size + 1);
  return tnVariable_SetValue_Integer(result, size), 0;
}

// (path, location, offset, length, &data): part of the file into data; the
// count read, or -1.
TARN_EXPORT TARN_BODY(bi_file_read_bytes) {
  int32_t offset = tnVariable_Value_Integer(parameter(parameters, 2));
  int32_t length = tnVariable_Value_Integer(parameter(parameters, 3));
  if (offset < 0) return tnVariable_SetValue_Integer(result, -1), 0;
  PathArgument path(program, parameters, 0);
  TnFile* file = tnFile_Open(program, location(parameters), path.Text(), path.Length(), kRead);
  if (!file) return tnVariable_SetValue_Integer(result, -1), 0;
  int32_t n = read_range(program, file, offset, length, parameter(parameters, 4));
  tnFile_Close(file);
  return tnVariable_SetValue_Integer(result, n), 0;
}

TARN_EXPORT TARN_BODY(bi_file_create) {
  return tnVariable_SetValue_Integer(result, write_file(program, parameters, kWriteCreate)), 0;
}

TARN_EXPORT TARN_BODY(bi_file_append) {
  return tnVariable_SetValue_Integer(result, write_file(program, parameters, kWriteAppend)), 0;
}

TARN_EXPORT TARN_BODY(bi_tarn_lockfile) {
  PathArgument path(program, parameters, 0);
  return tnVariable_SetValue_Integer(result, tnFile_LockFile(program, location(parameters), path.Text(), path.Length())), 0;
}
