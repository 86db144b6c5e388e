// The f- and s-builtins: one worker per operation, called with the roots that
// the builtin's name fixes (f data, s script, fs and sf from one to the other).
#include <cstdio>
#include <cstdlib>

#include "builtins/File/FileLibrary.h"

namespace filelib {

namespace {

// A worker: (program, parameters, result, location of the first path, of the second).
#define FILE_WORKER(name)                                                                                   \
  void name(TnProgram* program, TnVariableHash* parameters, TnVariable* result, int32_t from, \
            [[maybe_unused]] int32_t to)

void set(TnVariable* result, bool success) { tnVariable_SetValue_Integer(result, success ? 1 : 0); }

FILE_WORKER(exists) {
  PathArgument path(program, parameters, 0);
  set(result, tnFile_Exists(program, from, path.Text(), path.Length()) != 0);
}

FILE_WORKER(isdir) {
  PathArgument path(program, parameters, 0);
  tnVariable_SetValue_Integer(result, tnFile_IsDirectory(program, from, path.Text(), path.Length()));
}

FILE_WORKER(mkdir) {
  PathArgument path(program, parameters, 0);
  set(result, tnFile_MakeDirectory(program, from, path.Text(), path.Length()) >= 0);
}

// A directory goes with the directory call, anything else with the file call.
FILE_WORKER(remove) {
  PathArgument path(program, parameters, 0);
  bool directory = tnFile_IsDirectory(program, from, path.Text(), path.Length()) != 0;
  auto removal = directory ? tnFile_RemoveDirectory : tnFile_Delete;
  set(result, removal(program, from, path.Text(), path.Length()) >= 0);
}

FILE_WORKER(copy) {
  PathArgument source(program, parameters, 0), target(program, parameters, 1);
  set(result, tnFile_Copy(program, from, source.Text(), source.Length(), to, target.Text(), target.Length()) >= 0);
}

FILE_WORKER(rename) {
  PathArgument source(program, parameters, 0), target(program, parameters, 1);
  bool named = source.Length() > 0 && target.Length() > 0;
  set(result, named && tnFile_Rename(program, from, source.Text(), source.Length(), to, target.Text(),
                                     target.Length()) == 0);
}

FILE_WORKER(symlink) {
  PathArgument source(program, parameters, 0), link(program, parameters, 1);
  set(result,
      tnFile_MakeSymbolicLink(program, from, source.Text(), source.Length(), from, link.Text(), link.Length()) == 0);
}

// A mode is digits alone, octal with a leading 0, hexadecimal with 0x, else
// decimal, of at most 9 characters and at most 07777; anything else changes
// nothing.
FILE_WORKER(chmod) {
  PathArgument path(program, parameters, 0);
  int32_t length = 0;
  const char* text = tnVariable_Value(tnVariableHash_Index(parameters, 1), &length);
  char* end = nullptr;
  long mode = length <= 9 ? std::strtol(text, &end, 0) : -1;
  bool valid = length <= 9 && end != text && end == text + length && mode >= 0 && mode <= 07777;
  set(result, valid && tnFile_Change_Mode(program, from, path.Text(), path.Length(), int32_t(mode)) == 0);
}

FILE_WORKER(size) {
  PathArgument path(program, parameters, 0);
  int32_t length = 0;
  if (TnFile* file = tnFile_Open(program, from, path.Text(), path.Length(), kRead)) {
    length = tnFile_Length(file);
    tnFile_Close(file);
  }
  tnVariable_SetValue_Integer(result, length > 0 ? length : 0);
}

// The permission bits as "0%03o" text, or the integer 0.
FILE_WORKER(mode) {
  PathArgument path(program, parameters, 0);
  int32_t mode = tnFile_Mode(program, from, path.Text(), path.Length());
  if (mode < 0) return (void)tnVariable_SetValue_Integer(result, 0);
  char text[8];
  int length = std::snprintf(text, sizeof text, "0%03o", unsigned(mode & 0777));
  tnVariable_SetValue(result, text, length);
}

FILE_WORKER(time) {
  PathArgument path(program, parameters, 0);
  int32_t time = tnFile_Time(program, from, path.Text(), path.Length());
  tnVariable_SetValue_Integer(result, time > 0 ? time : 0);
}

}  // namespace

}  // namespace filelib

using namespace filelib;

#define FILE_PATH_BODY(name, worker, from, to) \
  TARN_EXPORT TARN_BODY(bi_##name) { return worker(program, parameters, result, from, to), 0; }
FILE_PATH_FUNCTIONS(FILE_PATH_BODY)
#undef FILE_PATH_BODY
