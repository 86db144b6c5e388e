/*
 * Output sinks for the compiler: a file writer that keeps its first failure, a string collector
 * that can replay its text, and a lowercasing write shared by all of them.
 */
#include "compiler/CompilerOutput.h"

#include <cstring>

#include "framework/File.h"

namespace compiler {

int32_t CompilerOutput::WriteLowercase(const char* text, int32_t length) {
  scratch.Assign(text, length);
  scratch.ToLower();
  Write(scratch.CStr(), int32_t(std::strlen(scratch.CStr())));
  // Returns the length asked for, not the length the lowercased copy wrote.
  return length;
}

int32_t FileOutput::RawWrite(const char* text, int32_t length) {
  // After a failure every write is dropped and returns -1, so only the first error is kept.
  if (failed) return -1;
  int32_t written = file->Write(text, length);
  if (written != length) {
    failed = true;
    error.Assign(file->Error());
    if (error.length == 0) error = "Short write";
  }
  return written;
}

int32_t StringOutput::RawWrite(const char* text, int32_t length) {
  if (length > 0) collected.Append(text, length);
  return length;
}

int32_t StringOutput::CopyTo(Output* target) {
  if (used > 0) {
    collected.Append(buffer, used);
    used = 0;
  }
  return collected.length > 0 ? target->Write(collected.data, collected.length) : 0;
}

void StringOutput::Reset() {
  used = 0;
  collected.Truncate(0);
  flags = 0;
  last_was_white = 1;
}

}  // namespace compiler
