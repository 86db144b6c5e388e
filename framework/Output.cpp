/*
 * Text leaving a program passes through these classes, to standard output or to a callback. Output
 * holds the flag-driven filtering: WriteText routes text through WriteTrimmed or WriteCompressed,
 * which call the virtual Write and read last_was_white. BufferedOutput collects bytes and hands
 * them to a subclass's RawWrite on Flush. ConsoleOutput and Win32StandardOutput differ only in
 * when they flush, and NullOutput forwards each write to an optional callback.
 */
#include "framework/Output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int32_t measured(const char* text, int32_t length) {
  return length == -1 ? static_cast<int32_t>(strlen(text)) : length;
}

// Every byte goes out, NUL bytes included: a NUL must not cut a message short.
int32_t write_stdout(const char* text, int32_t length) {
  return static_cast<int32_t>(fwrite(text, 1, static_cast<size_t>(length), stdout));
}

}  // namespace

Output::~Output() = default;

int32_t Output::WriteAndFlush(const char* text, int32_t length) {
  int32_t written = Write(text, length);
  Flush();
  return written;
}

int32_t Output::WriteHeader(const char* name, int32_t, int32_t owns_name, const char* value, int32_t,
                            int32_t owns_value) {
  // The base class writes no header; it only frees the buffers whose owns flag is set, and it
  // returns 0.
  if (owns_name) free(const_cast<char*>(name));
  if (owns_value) free(const_cast<char*>(value));
  return 0;
}

int32_t Output::WriteHeaderText(const char* name, const char* value) {
  return WriteHeader(name, -1, 0, value, -1, 0);
}

int32_t Output::WriteText(const char* text, int32_t length) {
  // Trimmed wins when both flags are set; with neither flag, the text goes to Write unchanged.
  if (flags & Trimmed) return WriteTrimmed(text, length);
  if (flags & Compressed) return WriteCompressed(text, length);
  return Write(text, length);
}

int32_t Output::Auxiliary6(int32_t) { return 0; }

int32_t Output::GetFlags() { return flags; }

int32_t Output::SetFlags(int32_t new_flags) { return flags = new_flags; }

int32_t Output::WriteTrimmed(const char* text, int32_t length) {
  // At most one white byte, the first, is dropped, and only when the previous write ended in white
  // space: after "a ", the text " b" sends "b" but still reports 2 bytes taken.
  if (last_was_white) {
    if (length == 0) return 0;
    if (is_space_byte(text[0])) {
      if (length > 1) Write(text + 1, length - 1);
      return length;
    }
  }
  if (length > 0) Write(text, length);
  return length;
}

int32_t Output::WriteCompressed(const char* text, int32_t length) {
  const char* p = text;
  const char* end = text + length;
  // Runs of white space shrink to their first byte, and a run at the start vanishes when the last
  // write ended in white: "a  \t b" goes out as "a " and "b", and the full length is reported.
  if (last_was_white)
    while (p < end && is_space_byte(*p)) ++p;
  const char* piece = p;
  while (p < end) {
    // p has already stepped past the white byte, so the piece written ends with exactly one white
    // byte.
    if (!is_space_byte(*p++)) continue;
    Write(piece, static_cast<int32_t>(p - piece));
    while (p < end && is_space_byte(*p)) ++p;
    piece = p;
  }
  if (p > piece) Write(piece, static_cast<int32_t>(p - piece));
  return length;
}

// A zero-size buffer could never take a byte, so it holds at least one.
BufferedOutput::BufferedOutput(int32_t size) : buffer(new char[std::max(size, 1)]), size(std::max(size, 1)) {}

BufferedOutput::~BufferedOutput() { delete[] buffer; }

int32_t BufferedOutput::Write(const char* text, int32_t length) {
  int32_t n = measured(text, length);
  if (n <= 0) return 0;
  // A write longer than the whole buffer passes through it in pieces, flushing each time it fills.
  if (n > size) {
    for (int32_t done = 0; done < n;) {
      if (used == size) Flush();
      int32_t piece = std::min(size - used, n - done);
      memcpy(buffer + used, text + done, static_cast<size_t>(piece));
      used += piece;
      done += piece;
    }
  } else {
    // A write that fits is never split: the buffer flushes first if the room left is too small.
    if (n > size - used) Flush();
    memcpy(buffer + used, text, static_cast<size_t>(n));
    used += n;
  }
  // Only the last byte counts, so the next trimmed or compressed write knows whether this text
  // ended in white space.
  last_was_white = is_space_byte(text[n - 1]);
  return n;
}

int32_t BufferedOutput::Flush() {
  if (used <= 0) return 0;
  int32_t result = RawWrite(buffer, used);
  used = 0;
  return result;
}

int32_t BufferedOutput::OutputKind() { return 0; }

ConsoleOutput::ConsoleOutput(int32_t size) : BufferedOutput(size) {}

int32_t ConsoleOutput::Write(const char* text, int32_t length) {
  int32_t n = BufferedOutput::Write(text, length);
  // The used > 0 test skips a flush when a long write has already left the buffer empty.
  if (used > 0 && std::any_of(text, text + n, [](char c) { return c == '\r' || c == '\n'; })) Flush();
  return n;
}

int32_t ConsoleOutput::RawWrite(const char* text, int32_t length) { return write_stdout(text, length); }

Win32StandardOutput::Win32StandardOutput(int32_t is_buffered, int32_t size)
    : BufferedOutput(size), buffered(is_buffered) {}

// Unlike BufferedOutput, this class flushes when it is destroyed, so buffered text still goes out.
Win32StandardOutput::~Win32StandardOutput() { Flush(); }

int32_t Win32StandardOutput::Write(const char* text, int32_t length) {
  int32_t n = BufferedOutput::Write(text, length);
  if (!buffered) Flush();
  return n;
}

int32_t Win32StandardOutput::RawWrite(const char* text, int32_t length) { return write_stdout(text, length); }

NullOutput::NullOutput(Callback write_callback) : callback(write_callback) {}

// The callback always sees a real length, never -1.
int32_t NullOutput::Write(const char* text, int32_t length) { return CallbackWrite(text, measured(text, length)); }

int32_t NullOutput::WriteText(const char* text, int32_t length) { return Write(text, length); }

int32_t NullOutput::Flush() { return 1; }

int32_t NullOutput::OutputKind() { return 2; }

int32_t NullOutput::CallbackWrite(const char* text, int32_t length) {
  // Without a callback, every byte counts as taken and the output simply discards it.
  return callback ? callback(text, length) : length;
}
