/*
 * Implements a growable, heap-held text that keeps an explicit length and capacity and writes a
 * NUL after the text. Every buffer comes from malloc and is sized by rounded_size in multiples of
 * 24; only appends go through reallocate, which may keep or double the block beneath. A source
 * with no buffer is skipped by several assignment and concatenation operators, so the target keeps
 * its old text instead of being emptied. From, After, Trim and their kin stop at the first
 * embedded NUL through text_length_from, while Substring, Left and Find work on the full length.
 */
#include "framework/String.h"

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "framework/Base64.h"
#include "framework/Hash.h"

namespace {

// Buffers grow in 24-byte steps: the needed size rounded up to a multiple of 24.
int32_t rounded_size(int64_t needed) {
  // Example: needed 25 gives 48 and needed 24 gives 24; the sum is done in 64 bits so the check
  // below sees an overflowing size.
  int64_t size = (needed + 23) / 24 * 24;
  if (size > INT32_MAX) abort();  // a text of 2 GB cannot be counted in 32 bits
  return int32_t(size);
}

char* allocate(int32_t size) { return static_cast<char*>(malloc(size_t(size))); }

// Capacity stays the rounded size, but the block beneath grows geometrically:
// a long text built by appends moves a logarithmic number of times, also
// where realloc always moves the block (as under AddressSanitizer).
char* reallocate(char* data, int32_t size) {
  // The usable size of a block can exceed the recorded capacity; example: usable 48 and size 72
  // gives realloc to max(72, 96) = 96, so the next few steps need no move.
  size_t usable = data ? malloc_usable_size(data) : 0;
  if (usable >= size_t(size)) return data;
  return static_cast<char*>(realloc(data, std::max(size_t(size), usable * 2)));
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Length of the text from pos up to its first NUL, never past the text.
int32_t text_length_from(const String& s, int32_t pos) {
  // Bounded by length, so a text without a NUL before its end is never read past.
  return int32_t(strnlen(s.data + pos, size_t(s.length - pos)));
}

}  // namespace

String::String(const String& other) { Assign(other.data, other.length); }

// The source is left with no buffer, so its destructor frees nothing.
String::String(String&& other) noexcept : data(other.data), capacity(other.capacity), length(other.length) {
  other.data = nullptr;
  other.capacity = other.length = 0;
}

String::String(const char* text, int32_t length) { Assign(text, length); }

String::String(char* buffer, int32_t length, int32_t size) { Adopt(buffer, length, size); }

String::~String() { free(data); }

void String::Free() {
  free(data);
  data = nullptr;
  capacity = length = 0;
}

char* String::Detach() {
  char* buffer = data;
  data = nullptr;
  capacity = length = 0;
  return buffer;
}

// A negative n means the length is measured with strlen; the buffer is replaced only when it is
// too small and never shrinks.
char* String::Assign(const char* text, int32_t n) {
  if (!text || n == 0) {
    if (!data) data = allocate(capacity = 24);
    length = 0;
    data[0] = 0;
    return data;
  }
  if (n < 0) n = int32_t(strlen(text));
  if (capacity < int64_t(n) + 1) {
    free(data);
    data = allocate(capacity = rounded_size(int64_t(n) + 1));
  }
  memmove(data, text, size_t(n));  // text may lie inside our own buffer
  data[length = n] = 0;
  return data;
}

char* String::Assign(const String& other) { return Assign(other.data, other.length); }

// A source with no buffer leaves this text unchanged rather than emptying it.
String& String::operator=(const String& other) {
  if (other.data) Assign(other.data, other.length);
  return *this;
}

// The self test keeps a self-move from freeing the buffer it is about to keep.
String& String::operator=(String&& other) noexcept {
  if (other.data && &other != this) {
    free(data);
    data = other.data;
    capacity = other.capacity;
    length = other.length;
    other.data = nullptr;
    other.capacity = other.length = 0;
  }
  return *this;
}

String& String::operator=(const char* text) {
  Assign(text, -1);
  return *this;
}

// Twenty-four bytes hold any 32-bit int with its sign and NUL.
String& String::operator=(int n) {
  char* buffer = allocate(24);
  Adopt(buffer, snprintf(buffer, 24, "%d", n), 24);
  return *this;
}

// Takes ownership of a buffer of size bytes holding n characters; it is kept only when there is
// room for the NUL (n < size), otherwise copied into a rounded block. Example: n 5 in a 5-byte
// buffer moves to a 24-byte block.
void String::Adopt(char* buffer, int32_t n, int32_t size) {
  if (buffer != data) free(data);
  length = n;
  if (n < size) {
    data = buffer;
    capacity = size;
  } else {
    data = allocate(capacity = rounded_size(int64_t(n) + 1));
    memcpy(data, buffer, size_t(n));
    free(buffer);
  }
  data[n] = 0;
}

void String::SetChar(char c) {
  if (capacity < 2) {  // an adopted buffer may be too small for a byte and its NUL
    free(data);
    data = allocate(capacity = 24);
  }
  data[0] = c;
  data[1] = 0;
  length = 1;
}

// With no buffer this acts as Assign, so even a null text leaves an empty, allocated string.
void String::Append(const char* text, int32_t n) {
  if (!data) {
    Assign(text, n);
    return;
  }
  if (!text) return;
  if (n < 0) n = int32_t(strlen(text));
  int64_t total = int64_t(length) + n;
  if (capacity < total + 1) {
    // std::less gives a total order even for pointers into unrelated blocks, where the plain
    // operators are unspecified.
    std::less<const char*> before;  // text may lie in our own buffer, which may move
    bool own = !before(text, data) && before(text, data + capacity);
    std::ptrdiff_t offset = own ? text - data : 0;
    data = reallocate(data, capacity = rounded_size(total + 1));
    if (own) text = data + offset;
  }
  memmove(data + length, text, size_t(n));
  data[length = int32_t(total)] = 0;
}

void String::AppendChar(char c) {
  if (!data) {
    SetChar(c);
    return;
  }
  // Grows when fewer than two bytes lie above length; example: capacity 24 and length 22 gives 24
  // >= 24, so capacity becomes rounded_size(25) = 48.
  if (int64_t(length) + 2 >= capacity) data = reallocate(data, capacity = rounded_size(int64_t(capacity) + 1));
  data[length++] = c;
  data[length] = 0;
}

String& String::operator+=(const String& other) {
  if (other.data) Append(other.data, other.length);
  return *this;
}

String& String::operator+=(const char* text) {
  if (text) Append(text, -1);
  return *this;
}

String& String::operator+=(char c) {
  AppendChar(c);
  return *this;
}

String& String::operator+=(int n) {
  char digits[24];
  // snprintf returns the number of digits written, which serves as the length.
  Append(digits, snprintf(digits, sizeof digits, "%d", n));
  return *this;
}

// Always builds a fresh buffer, keeping the capacity unless the joined text needs more.
void String::Prepend(const char* text, int32_t n) {
  if (!text) n = 0;
  else if (n < 0) n = int32_t(strlen(text));
  int64_t total = int64_t(length) + n;
  int32_t size = total >= capacity ? rounded_size(total + 1) : capacity;
  char* buffer = allocate(size);
  memcpy(buffer, text, size_t(n));
  if (length) memcpy(buffer + n, data, size_t(length));
  buffer[total] = 0;
  free(data);
  data = buffer;
  capacity = size;
  length = int32_t(total);
}

void String::PrependChar(char c) {
  char text[2] = {c, 0};
  Prepend(text, -1);
}

// Returns -1 for an empty needle, an empty text, a needle longer than the text, or a start at or
// past the end; the offset from search_naive is relative to start.
int32_t String::Find(const char* needle, int32_t start) const {
  int32_t m = int32_t(strlen(needle));
  if (m == 0 || length == 0 || m > length || start >= length) return -1;
  int32_t pos = search_naive(needle, m, data + start, length - start);
  return pos < 0 ? -1 : start + pos;
}

int32_t String::Count(const char* needle) const {
  int32_t count = 0;
  // Restarting one past each match counts overlaps: "aa" in "aaa" counts 2.
  for (int32_t pos = Find(needle, 0); pos != -1; pos = Find(needle, pos + 1)) ++count;
  return count;
}

bool String::HasCharFrom(char c, int32_t start) const {
  return start < length && memchr(data + start, c, size_t(length - start)) != nullptr;
}

// pos may equal length, where the NUL is read, so testing for 0 there succeeds.
bool String::IsCharAt(char c, int32_t pos) const {
  if (pos < 0 || pos > length) return false;
  return (data ? data[pos] : 0) == c;
}

bool String::TailEqualsNoCase(const char* text, int32_t pos) const {
  if (pos < 0 || pos > length) return false;
  size_t n = strlen(text);
  return n == size_t(length - pos) && compare_nocase(CStr() + pos, text, uint32_t(n)) == 0;
}

String String::Substring(int32_t start, int32_t end) const {
  // end is exclusive and clamped to length; example: "hello" with 1 and 3 gives "el", and a
  // reversed range gives an empty text.
  if (start >= length) return String("", 0);
  int32_t stop = end < length ? end : length;
  return String(data + start, stop > start ? stop - start : 0);
}

String String::Left(int32_t n) const {
  if (n >= length) return String(*this);
  // A negative n yields a default-constructed String.
  if (n < 0) return String();
  return String(data, n);
}

String String::LeftOf(const char* needle) const {
  int32_t pos = Find(needle, 0);
  return pos == -1 ? String(*this) : Left(pos);
}

String String::From(int32_t pos) const {
  if (int64_t(pos) + 1 > length) return String("", 0);
  return String(data + pos, text_length_from(*this, pos));
}

String String::FromFirst(const char* needle, int32_t start) const {
  int32_t pos = Find(needle, start);
  return pos == -1 ? String("", 0) : From(pos);
}

String String::After(int32_t pos) const {
  if (int64_t(pos) + 1 > length) return String("", 0);
  return String(data + pos + 1, text_length_from(*this, pos + 1));
}

String String::AfterFirst(const char* needle, int32_t start) const {
  int32_t pos = Find(needle, start);
  // After(pos + m - 1) skips the needle's last byte; example: "key=val" with "=" has pos 3, and
  // After(3) gives "val".
  return pos == -1 ? String("", 0) : After(pos + int32_t(strlen(needle)) - 1);
}

String String::Lower() const {
  String copy(*this);
  copy.ToLower();
  return copy;
}

String String::Upper() const {
  String copy(*this);
  copy.ToUpper();
  return copy;
}

String String::PadLeft(int32_t width, char c) const {
  String padded(*this);
  if (padded.length < width) {
    int32_t fill = width - padded.length;
    char* buffer = allocate(rounded_size(int64_t(width) + 1));
    memset(buffer, c, size_t(fill));
    memcpy(buffer + fill, padded.data, size_t(padded.length));
    padded.Adopt(buffer, width, rounded_size(int64_t(width) + 1));
  }
  return padded;
}

String String::PadRight(int32_t width, char c) const {
  String padded(*this);
  while (padded.length < width) padded.AppendChar(c);
  return padded;
}

String String::Base64Encode() const {
  if (length == 0) return String("", 0);
  // Each 3 input bytes take 4 characters; the extra 5 covers a partial group and the NUL. Example:
  // length 4 gives 9 bytes, 8 characters and a NUL.
  int32_t size = length / 3 * 4 + 5;
  char* buffer = allocate(size);
  return String(buffer, base64_encode(data, buffer, length), size);
}

String String::Base64Decode() const {
  if (length == 0) return String("", 0);
  // Decoded output is never longer than its input, so length + 1 bytes suffice.
  char* buffer = allocate(length + 1);
  return String(buffer, base64_decode(data, buffer, length), length + 1);
}

// Scans resume after each match, so replacement text is never searched again; example: "a-b-c"
// with "-" and "+" gives "a+b+c", and a null replacement deletes each match.
void String::ReplaceAll(const char* needle, const char* replacement) {
  int32_t m = int32_t(strlen(needle));
  int32_t pos = m ? Find(needle, 0) : -1;
  if (pos == -1) return;
  String result("", 0);
  int32_t start = 0;
  for (; pos != -1; pos = Find(needle, start)) {
    result.Append(data + start, pos - start);
    if (replacement) result.Append(replacement, -1);
    start = pos + m;
  }
  if (start < length) result.Append(data + start, text_length_from(*this, start));
  Assign(result.data, int32_t(strlen(result.data)));
}

void String::ToLower() {
  for (int32_t i = 0; i < length; ++i) data[i] = ascii_lower(data[i]);
}

void String::ToUpper() {
  for (int32_t i = 0; i < length; ++i) data[i] = ascii_upper(data[i]);
}

// Keeps the first character of each whitespace run; example: "a \t b" becomes "a b".
void String::CollapseWhitespace() {
  if (!data) return;
  int32_t end = text_length_from(*this, 0), out = 0;
  for (int32_t i = 0; i < end; ++i)
    if (!(i > 0 && is_space(data[i]) && is_space(data[i - 1]))) data[out++] = data[i];
  data[length = out] = 0;
}

void String::Trim() {
  if (!data) return;
  int32_t end = text_length_from(*this, 0);
  while (end > 0 && is_space(data[end - 1])) --end;
  int32_t begin = 0;
  while (begin < end && is_space(data[begin])) ++begin;
  memmove(data, data + begin, size_t(end - begin));
  data[length = end - begin] = 0;
}

void String::TrimLeft() {
  if (!data) return;
  int32_t end = text_length_from(*this, 0), begin = 0;
  while (begin < end && is_space(data[begin])) ++begin;
  memmove(data, data + begin, size_t(end - begin));
  data[length = end - begin] = 0;
}

// Shortens only when n is non-negative and not past length, and returns length minus n clamped to
// int32; example: length 10 with n 3 gives 7, with n 12 gives -2 and no change.
int32_t String::Shorten(int32_t n) {
  int64_t rest = int64_t(length) - n;
  if (n >= 0 && rest >= 0) length = int32_t(rest);
  return int32_t(rest < INT32_MIN ? INT32_MIN : rest > INT32_MAX ? INT32_MAX : rest);
}

void String::Truncate(int32_t n) {
  // The unsigned comparison also turns away a negative n, which becomes a huge value.
  if (uint32_t(n) < uint32_t(length)) length = n;
}

String operator+(const String& a, const String& b) {
  String result(a);
  if (b.data) result.Append(b.data, b.length);
  return result;
}

String operator+(const String& a, const char* t) {
  String result(a);
  if (t) result.Append(t, -1);
  return result;
}

String operator+(const char* t, const String& b) {
  String result(t, -1);
  if (b.data) result.Append(b.data, b.length);
  return result;
}

String operator+(const String& a, int n) {
  String result;
  if (a.data) result.Assign(a);
  result += n;
  return result;
}

String operator+(char c, const String& b) {
  String result;
  result.SetChar(c);
  if (b.data) result.Append(b.data, b.length);
  return result;
}

// A null text compares as the empty string.
bool operator==(const String& s, const char* text) { return strcmp(s.CStr(), text ? text : "") == 0; }

// With an empty separator the whole source goes into the first item; otherwise pieces are cut up
// to max_items, and a trailing empty piece is not counted. Example: "a,b," with "," gives "a" and
// "b" and returns 2.
int32_t split_string(const String& src, String* items, int32_t max_items, const char* separator) {
  int32_t m = int32_t(strlen(separator));
  if (m == 0) {
    if (max_items < 1) return 0;
    if (src.data) items[0].Assign(src);
    return 1;
  }
  int32_t count = 0, start = 0;
  while (count < max_items) {
    int32_t pos = src.Find(separator, start);
    if (pos == -1) {
      int32_t rest = start < src.length ? src.length - start : 0;
      items[count].Assign(src.CStr() + (rest ? start : 0), rest);
      return rest ? count + 1 : count;
    }
    items[count++].Assign(src.data + start, pos - start);
    start = pos + m;
  }
  return count;
}

// The copy comes from malloc, so the caller releases it with free.
char* duplicate_text(const char* text) {
  size_t n = strlen(text) + 1;
  return static_cast<char*>(memcpy(malloc(n), text, n));
}
