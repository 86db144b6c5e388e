// The outputs the compiler writes through: the output file, a collector for
// code written later, and a sink for suspended code generation.
#pragma once

#include <cstdint>

#include "framework/Output.h"
#include "framework/String.h"

class File;

namespace compiler {

class CompilerOutput : public BufferedOutput {
public:
  explicit CompilerOutput(int32_t size) : BufferedOutput(size) {}
  virtual int32_t WriteLowercase(const char* text, int32_t length);

private:
  String scratch;
};

// Writes to a file; the first failed write is kept, later ones are dropped.
class FileOutput : public CompilerOutput {
public:
  FileOutput(File* file, int32_t size) : CompilerOutput(size), file(file) {}
  int32_t RawWrite(const char* text, int32_t length) override;

  bool Failed() const { return failed; }
  const String& Error() const { return error; }

private:
  File* file;
  bool failed = false;
  String error;
};

class StringOutput : public CompilerOutput {
public:
  StringOutput() : CompilerOutput(1024) {}
  int32_t RawWrite(const char* text, int32_t length) override;
  // Writes everything collected so far to the target, in the order written,
  // and keeps it: collected code may be written more than once.
  int32_t CopyTo(Output* target);
  const String& Text() const { return collected; }
  // Empty and in the state of a new collector, keeping its room.
  void Reset();

private:
  String collected;
};

class NullCompilerOutput : public CompilerOutput {
public:
  NullCompilerOutput() : CompilerOutput(0) {}
  int32_t Write(const char*, int32_t length) override { return length; }
  int32_t RawWrite(const char*, int32_t length) override { return length; }
};

}  // namespace compiler
