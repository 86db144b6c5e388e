/*
 * IdentList keeps the identification texts in one malloc'd buffer, each followed by a NUL. Add
 * appends, and Next walks them from a read position. Write stores the buffer's bytes as the "idnt"
 * section, and Read replaces the buffer with a section's bytes and rewinds the position.
 */
#include "program/IdentList.h"

#include <cstdlib>
#include <cstring>

#include "framework/TaggedFile.h"

namespace program {

namespace {

constexpr uint32_t idnt_tag = section_tag("idnt");
constexpr int32_t block = 8192;

}  // namespace

IdentList::~IdentList() { std::free(buffer); }

void IdentList::SetError(const String& text) {
  if (text.data) error.Assign(text);
}

void IdentList::Add(const char* text, int32_t textLength) {
  if (textLength < 0) textLength = int32_t(std::strlen(text));
  // The capacity rounds up to whole blocks covering the text and its NUL, e.g. length 8190 plus 5
  // bytes gives (8195/8192+1)*8192 = 16384.
  if (length + textLength + 1 > capacity) {
    capacity = ((length + textLength) / block + 1) * block;
    buffer = static_cast<char*>(std::realloc(buffer, size_t(capacity)));
  }
  std::memcpy(buffer + length, text, size_t(textLength));
  length += textLength;
  buffer[length++] = 0;
}

const char* IdentList::Next(int32_t* textLength) {
  if (position >= length) return nullptr;
  const char* text = buffer + position;
  // A text read from a file may lack its closing NUL: it ends with the buffer.
  const void* nul = std::memchr(text, 0, size_t(length - position));
  *textLength = nul ? int32_t(static_cast<const char*>(nul) - text) : length - position;
  // The position skips the text and its NUL; a text that ends the buffer without one puts the
  // position past length, which ends the walk.
  position += *textLength + 1;
  return text;
}

bool IdentList::Write(TaggedFile& file) {
  file.BeginSection(idnt_tag);
  // An empty list still writes an empty section.
  if (length && !file.WriteAll(buffer, length)) {
    SetError(file.Error());
    return false;
  }
  file.EndSection();
  return true;
}

bool IdentList::Read(TaggedFile& file) {
  int32_t stored = 0;
  if (!file.OpenSection(idnt_tag, &stored)) {
    SetError(file.Error());
    return false;
  }
  // A fresh buffer, so that a failed read keeps the old texts, and one byte extra so a zero-length
  // section still allocates.
  char* fresh = static_cast<char*>(std::malloc(size_t(stored) + 1));
  if (!file.ReadAll(fresh, stored)) {
    std::free(fresh);
    SetError(file.Error());
    return false;
  }
  std::free(buffer);
  buffer = fresh;
  // One spare byte, so the next Add reallocates to a block multiple.
  capacity = stored + 1;
  length = stored;
  position = 0;
  file.CloseSection();
  return true;
}

}  // namespace program
