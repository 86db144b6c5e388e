// Reading an HTTP response: status line, headers, and the body by
// Content-Length, chunked, or until the server closes.
#include <algorithm>
#include <cstring>

#include "framework/HTTP.h"
#include "framework/Hash.h"
#include "framework/Network.h"

namespace {

constexpr int32_t line_chunk = 512;
constexpr const char* closed_early = "Read Error: Connection closed by remote host";

// Blanks and line ends are both trimmed, so the CRLF that Read_Line keeps is removed as well.
bool is_trimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void trim(const char*& begin, const char*& end) {
  while (begin < end && is_trimmed(*begin)) ++begin;
  while (end > begin && is_trimmed(end[-1])) --end;
}

bool equals_nocase(const String& text, const char* word) {
  int32_t length = int32_t(strlen(word));
  return text.length == length && compare_nocase(text.data, word, uint32_t(length)) == 0;
}

// Leading decimal digits as a number, saturated at the 31-bit limit.
int32_t leading_number(const char* text) {
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > INT32_MAX) return INT32_MAX;
  }
  return int32_t(value);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
  return -1;
}

// The chunk-size line read as strtol reads base 16 (blanks, a sign, an
// optional 0x; stops at the first other byte); -1 for a negative size or one
// that does not fit 31 bits.
int32_t chunk_size_of(const char* p) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // The 0x is skipped only before a hex digit, so "0x" alone reads as 0. Example: "1A;name=v"
  // gives 26.
  if (p[0] == '0' && (p[1] | 0x20) == 'x' && hex_digit(p[2]) >= 0) p += 2;
  int64_t value = 0;
  for (int digit; (digit = hex_digit(*p)) >= 0; ++p) {
    value = value * 16 + digit;
    if (value > INT32_MAX) return -1;
  }
  // A bare "-0" still counts as size 0.
  return negative && value ? -1 : int32_t(value);
}

}  // namespace

HTTPResponseStream_Header::HTTPResponseStream_Header(const char* text, int32_t length) {
  const char* begin = text;
  const char* end = text + length;
  trim(begin, end);
  line.Assign(begin, int32_t(end - begin));
  // For "Content-Length: 42\r\n" the name is "Content-Length" and the value is "42"; a line
  // without ':' is all name.
  const char* colon = static_cast<const char*>(memchr(begin, ':', size_t(end - begin)));
  const char* name_end = colon ? colon : end;
  const char* value_begin = colon ? colon + 1 : end;
  trim(begin, name_end);
  trim(value_begin, end);
  name.Assign(begin, int32_t(name_end - begin));
  value.Assign(value_begin, int32_t(end - value_begin));
}

HTTPResponseStream_Header::~HTTPResponseStream_Header() = default;

HTTPResponseStream::HTTPResponseStream(NetworkConnection* source, int32_t seconds)
    : connection(source), timeout(seconds) {}

HTTPResponseStream::~HTTPResponseStream() = default;

void HTTPResponseStream::SetError(const String& text) {
  if (text.data) error.Assign(text);
}

bool HTTPResponseStream::Fail(const char* text) {
  error = text;
  return false;
}

bool HTTPResponseStream::ReadHeaders() {
  // Every field is reset, so a new response can be read on the same connection.
  headers.Clear();
  status = content_length = -1;
  chunked = false;
  chunk_size = chunk_read = 0;
  total = 0;
  String line;
  if (connection->Read_Line(&line, timeout, line_chunk) < 0) {
    SetError(connection->Error());
    return false;
  }
  auto* status_line = new HTTPResponseStream_Header(line.data, line.length);
  const char* blank = static_cast<const char*>(memchr(status_line->line.CStr(), ' ', size_t(status_line->line.length)));
  // The status is the number after the first blank: "HTTP/1.1 404 Not Found" gives 404, and a
  // status line without a blank gives 0.
  status = blank ? leading_number(blank + 1) : 0;
  headers.Insert(status_line, ListPosition::Back);
  for (;;) {
    if (connection->Read_Line(&line, timeout, line_chunk) < 0) {
      SetError(connection->Error());
      return false;
    }
    // The raw empty line, just CRLF, ends the headers.
    if (line.length == 2 && line.data[0] == '\r' && line.data[1] == '\n') break;
    auto* header = new HTTPResponseStream_Header(line.data, line.length);
    headers.Insert(header, ListPosition::Back);
    // Transfer-Encoding wins over Content-Length in either order: it clears any length, and a
    // later length is ignored once the body is chunked. A non-chunked encoding leaves the body to
    // run until the close.
    if (equals_nocase(header->name, "Transfer-Encoding")) {
      chunked = equals_nocase(header->value, "chunked");
      content_length = -1;
    } else if (equals_nocase(header->name, "Content-Length") && !chunked) {
      content_length = leading_number(header->value.CStr());
    }
  }
  // For a chunked body the first size line is consumed now, so Read starts at data.
  return !chunked || ReadChunkSize();
}

bool HTTPResponseStream::ReadChunkSize() {
  String line;
  if (connection->Read_Line(&line, timeout, line_chunk) < 0) {
    SetError(connection->Error());
    return false;
  }
  chunk_size = chunk_size_of(line.CStr());
  chunk_read = 0;
  // A bad size leaves chunk_size at 0, so later reads report the end.
  if (chunk_size < 0) {
    chunk_size = 0;
    return Fail("Invalid chunk size");
  }
  return true;
}

// A peer may send the two bytes in two pieces; a close before both is an error.
bool HTTPResponseStream::ReadExactly(char* buffer, int32_t size) {
  for (int32_t got = 0; got < size;) {
    int32_t count = connection->Read(buffer + got, size - got, timeout);
    if (count < 0) {
      SetError(connection->Error());
      return false;
    }
    if (count == 0) return Fail(closed_early);
    got += count;
  }
  return true;
}

bool HTTPResponseStream::ReadChunkEnd() {
  char end[2];
  if (!ReadExactly(end, 2)) return false;
  return (end[0] == '\r' && end[1] == '\n') || Fail("Invalid chunk terminator");
}

int32_t HTTPResponseStream::Read(char* buffer, int32_t size) {
  if (size <= 0) return 0;
  int64_t want = size;
  if (chunked) {
    // Size 0 means the last chunk has been reached, or a size line failed.
    if (chunk_size == 0) return 0;
    want = std::min<int64_t>(want, chunk_size - chunk_read);
  } else if (content_length >= 0) {
    // Example: with a length of 100, 60 bytes read and a size of 64, want is 40.
    want = std::min<int64_t>(want, content_length - total);
    if (want <= 0) return 0;
  }
  int32_t count = connection->Read(buffer, int32_t(want), timeout);
  if (count < 0) {
    SetError(connection->Error());
    return count;
  }
  // Bytes still owed by a length or a chunk make a close an error, not an end.
  if (count == 0) {
    // Only a body with neither a length nor chunks ends at a close.
    if (!chunked && content_length < 0) return 0;
    Fail(closed_early);
    return -1;
  }
  total += count;
  // Once a chunk is used up, its CRLF and the next size are read; after the final zero-size chunk,
  // one more CRLF is consumed.
  if (chunked && (chunk_read += count) == chunk_size) {
    if (!ReadChunkEnd() || !ReadChunkSize()) return -1;
    if (chunk_size == 0 && !ReadChunkEnd()) return -1;
  }
  return count;
}
