// The identification texts of a program, each followed by a NUL; "idnt".
#pragma once

#include <cstdint>

#include "framework/String.h"

class TaggedFile;

namespace program {

class IdentList {
public:
  IdentList() = default;
  IdentList(const IdentList&) = delete;
  IdentList& operator=(const IdentList&) = delete;
  virtual ~IdentList();
  virtual const String& Error() { return error; }
  virtual void SetError(const String& text);

  // length -1: up to the NUL.
  void Add(const char* text, int32_t length);
  // The next stored text from the read position, or null at the end.
  const char* Next(int32_t* length);
  int32_t Length() const { return length; }
  const char* Data() const { return buffer; }
  bool Write(TaggedFile& file);
  bool Read(TaggedFile& file);

private:
  String error;
  char* buffer = nullptr;
  int32_t capacity = 0;  // a multiple of 8192
  int32_t length = 0;
  int32_t position = 0;
};

}  // namespace program
