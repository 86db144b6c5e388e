// TNBFile's bodies: the f- and s-builtins on paths under the data and script
// directories, and the file_ builtins on contents, with the path argument
// they share.
#pragma once

#include <cstdint>

#include "builtins/binding/BuiltinBody.h"

namespace filelib {

// Host location codes.
constexpr int32_t kScript = 1, kData = 2;

// The host's open flags: read; write and create; write and append; fail
// when the file exists.
constexpr int32_t kRead = 0x01, kWriteCreate = 0x06, kWriteAppend = 0x12, kCreateOnly = 0x20;

// A path argument: the host's copy of the text, freed with the argument.
class PathArgument {
public:
  PathArgument(TnProgram* program, TnVariableHash* parameters, int32_t i)
      : program(program), text(tnVariable_Value_NS(tnVariableHash_Index(parameters, i), &length)) {}
  PathArgument(const PathArgument&) = delete;
  PathArgument& operator=(const PathArgument&) = delete;
  ~PathArgument() { tnProgram_Free(program, text); }

  const char* Text() const { return text; }
  int32_t Length() const { return length; }

private:
  TnProgram* program;
  int32_t length = 0;
  char* text;
};

}  // namespace filelib

// Builtins on paths: name, worker, location of the (first) path, location of the second.
#define FILE_PATH_FUNCTIONS(X)                                                                         \
  X(fexists, exists, kData, kData) X(fmkdir, mkdir, kData, kData) X(fdelete, remove, kData, kData)     \
  X(fcopy, copy, kData, kData) X(frename, rename, kData, kData) X(fchmod, chmod, kData, kData)         \
  X(fsize, size, kData, kData) X(fmode, mode, kData, kData) X(fsymlink, symlink, kData, kData)         \
  X(ftime, time, kData, kData) X(fisdir, isdir, kData, kData)                                          \
  X(sexists, exists, kScript, kScript) X(smkdir, mkdir, kScript, kScript)                              \
  X(sdelete, remove, kScript, kScript) X(scopy, copy, kScript, kScript)                                \
  X(srename, rename, kScript, kScript) X(schmod, chmod, kScript, kScript)                              \
  X(ssize, size, kScript, kScript) X(smode, mode, kScript, kScript)                                    \
  X(ssymlink, symlink, kScript, kScript) X(stime, time, kScript, kScript)                              \
  X(sisdir, isdir, kScript, kScript) X(sfcopy, copy, kScript, kData) X(fscopy, copy, kData, kScript)   \
  X(sfrename, rename, kScript, kData) X(fsrename, rename, kData, kScript)

// Builtins on contents, with a location parameter.
#define FILE_CONTENT_FUNCTIONS(X) X(dir) X(file_read) X(file_read_bytes) X(file_create) X(file_append) X(tarn_lockfile)

#define FILE_DECLARE(name, ...) TARN_EXPORT TARN_BODY(bi_##name);
FILE_PATH_FUNCTIONS(FILE_DECLARE)
FILE_CONTENT_FUNCTIONS(FILE_DECLARE)
#undef FILE_DECLARE
