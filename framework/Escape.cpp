// Attribute (URL-style) and entity (HTML-style) coding, and NUL removal.
#include <cstdlib>
#include <cstring>

#include "framework/Base64.h"
#include "framework/Hash.h"

namespace {

int32_t measured(const char* text, int32_t length) {
  if (!text) return 0;
  return length < 0 ? int32_t(strlen(text)) : length;
}

// Encoders start at length + 512 bytes and grow in 512-byte steps until the
// output and its NUL fit; computing the final size up front gives the same
// size without copying on every step.
int32_t encoder_size(int32_t length, int64_t output) {
  // Length 10 with output 600: needed is 601 and size is 522, so one 512 step is added, giving
  // 1034.
  int64_t size = int64_t(length) + 512, needed = output + 1;
  if (needed > size) size += (needed - size + 511) / 512 * 512;
  // Aborts rather than returning a size that does not fit in int32_t.
  if (size > INT32_MAX) abort();
  return int32_t(size);
}

bool attribute_plain(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
         c == '.' || c == '@' || c == '_' || c == 0x7F;
}

// The -1 makes the decoder copy the '%' literally.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

struct Entity {
  const char* name;
  int32_t length;
  char c;
};
constexpr Entity entities[] = {{"quot", 4, '"'}, {"amp", 3, '&'}, {"#40", 3, '('},
                               {"#41", 3, ')'},  {"lt", 2, '<'},  {"gt", 2, '>'}};

const Entity* entity_of(char c) {
  for (const Entity& e : entities)
    if (e.c == c) return &e;
  return nullptr;
}

// Space and \t through \r end an entity name.
bool entity_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Terminates a result and reports its length.
char* finish(char* buffer, char* out, int32_t& result_length) {
  *out = 0;
  result_length = int32_t(out - buffer);
  return buffer;
}

// An encoder in two passes: width sizes each byte's output so the buffer is
// allocated once; write puts it out and returns the next free position.
template <class Width, class Write>
char* encode(const char* text, int32_t length, int32_t& result_length, int32_t& size, Width width, Write write) {
  int32_t n = measured(text, length);
  int64_t output = 0;
  // The sum is int64_t so that 3-byte escapes of a long input cannot overflow before encoder_size
  // checks it.
  for (int32_t i = 0; i < n; ++i) output += width(text[i]);
  size = encoder_size(n, output);
  char* buffer = static_cast<char*>(malloc(size_t(size)));
  char* out = buffer;
  for (int32_t i = 0; i < n; ++i) out = write(out, text[i]);
  return finish(buffer, out, result_length);
}

// Decoded results never grow: the input's length and a NUL.
char* decoder_buffer(int32_t n, int32_t& size) {
  size = n + 1;
  return static_cast<char*>(malloc(size_t(size)));
}

}  // namespace

char* attribute_encode(const char* text, int32_t length, int32_t& result_length, int32_t& size) {
  // Plain bytes and space take 1 byte each, with space written as '+'; every other byte takes 3
  // ("%XX"). For example, "a b/" becomes "a+b%2F".
  auto width = [](char c) { return attribute_plain(static_cast<unsigned char>(c)) || c == ' ' ? 1 : 3; };
  auto write = [](char* out, char byte) {
    auto c = static_cast<unsigned char>(byte);
    if (attribute_plain(c)) {
      *out++ = byte;
    } else if (c == ' ') {
      *out++ = '+';
    } else {
      *out++ = '%';
      *out++ = "0123456789ABCDEF"[c >> 4];
      *out++ = "0123456789ABCDEF"[c & 15];
    }
    return out;
  };
  return encode(text, length, result_length, size, width, write);
}

char* attribute_decode(const char* text, int32_t length, int32_t& result_length, int32_t& size) {
  int32_t n = measured(text, length);
  char* buffer = decoder_buffer(n, size);
  char* out = buffer;
  for (int32_t i = 0; i < n; ++i) {
    int high, low;
    // A '%' without two hex digits after it, as in "%zz", is copied as it stands.
    if (text[i] == '%' && i + 2 < n && (high = hex_value(text[i + 1])) >= 0 && (low = hex_value(text[i + 2])) >= 0) {
      *out++ = char(high << 4 | low);
      i += 2;
    } else {
      *out++ = text[i] == '+' ? ' ' : text[i];
    }
  }
  return finish(buffer, out, result_length);
}

char* entity_encode(const char* text, int32_t length, int32_t& result_length, int32_t& size) {
  auto width = [](char c) {
    const Entity* e = entity_of(c);
    // An entity takes its name plus '&' and ';', so '<' becomes "&lt;", 4 bytes.
    return e ? e->length + 2 : 1;
  };
  auto write = [](char* out, char c) {
    const Entity* e = entity_of(c);
    if (!e) {
      *out++ = c;
      return out;
    }
    *out++ = '&';
    out = static_cast<char*>(memcpy(out, e->name, size_t(e->length))) + e->length;
    *out++ = ';';
    return out;
  };
  return encode(text, length, result_length, size, width, write);
}

char* entity_decode(const char* text, int32_t length, int32_t& result_length, int32_t& size) {
  int32_t n = measured(text, length);
  char* buffer = decoder_buffer(n, size);
  char* out = buffer;
  for (int32_t i = 0; i < n;) {
    if (text[i] != '&') {
      *out++ = text[i++];
      continue;
    }
    int32_t j = i + 1;
    while (j < n && text[j] != ';' && !entity_space(text[j])) ++j;
    const Entity* found = nullptr;
    // A name is looked up only when ';' or the end of input ends it, and case is ignored: "&AMP;"
    // gives '&', and a trailing "&amp" also gives '&'.
    if (j == n || text[j] == ';')
      for (const Entity& e : entities)
        if (e.length == j - i - 1 && compare_nocase(e.name, text + i + 1, uint32_t(e.length)) == 0) found = &e;
    // The terminating ';' or whitespace byte is consumed as well.
    int32_t next = j < n ? j + 1 : n;
    if (found) {
      *out++ = found->c;
    } else {
      // For an unknown name the whole run, terminator included, is copied, so "&amp x" keeps "&amp
      // " and the output never exceeds the input.
      memcpy(out, text + i, size_t(next - i));
      out += next - i;
    }
    i = next;
  }
  return finish(buffer, out, result_length);
}

char* copy_without_nuls(const char* text, int32_t length, int32_t& count, int32_t& size) {
  int32_t n = measured(text, length);
  char* buffer = decoder_buffer(n, size);
  char* out = buffer;
  for (int32_t i = 0; i < n; ++i)
    if (text[i]) *out++ = text[i];
  // count is the length after the NULs are dropped.
  return finish(buffer, out, count);
}
