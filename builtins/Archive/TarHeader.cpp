// Tar header blocks: the fields the archiver writes and how the reader takes
// numbers and texts out of them.
#include <cstdio>
#include <cstring>

#include "builtins/Archive/TarFile.h"

namespace archive {

namespace {

constexpr int32_t checksum_offset = 148;
constexpr int32_t checksum_length = 8;
constexpr char magic[8] = {'u', 's', 't', 'a', 'r', ' ', ' ', '\0'};

// Formats into a field of exactly its size; the text ends with the NUL that snprintf writes.
template <typename Number>
void field(unsigned char* header, int32_t offset, int32_t length, const char* format, int precision, Number value) {
  char text[24];
  std::snprintf(text, sizeof text, format, precision, value);
  std::memcpy(header + offset, text, size_t(length));
}

}  // namespace

void header_fill(unsigned char* header, const char* name, int32_t nameLength, int32_t mode, int32_t uid, int32_t gid,
                 int32_t size, int32_t mtime) {
  std::memset(header, 0, tar_block);
  std::memcpy(header, name, size_t(nameLength < 99 ? nameLength : 99));
  field(header, 100, 8, "%.*o", 7, unsigned(mode));
  field(header, 108, 8, "%.*o", 7, unsigned(uid));
  field(header, 116, 8, "%.*o", 7, unsigned(gid));
  field(header, 124, 12, "%.*lo", 11, static_cast<unsigned long>(uint32_t(size)));
  field(header, 136, 12, "%.*o", 11, unsigned(mtime));
  std::memcpy(header + 257, magic, sizeof magic);
  char checksum[24];
  std::snprintf(checksum, sizeof checksum, "%07lo", static_cast<unsigned long>(header_checksum(header)));
  std::memcpy(header + checksum_offset, checksum, checksum_length);
}

int64_t header_checksum(const unsigned char* header) {
  int64_t sum = 0;
  for (int32_t i = 0; i < tar_block; i++)
    sum += (i >= checksum_offset && i < checksum_offset + checksum_length) ? ' ' : header[i];
  return sum;
}

// As the C library's base-8 conversion reads a field: leading white space, a
// sign, digits up to the first other byte; nothing gives 0. Tar numbers are
// never negative and a value past 31 bits would wrap, so both are refused.
bool header_octal(const unsigned char* field, int32_t length, int32_t* value) {
  int32_t i = 0;
  while (i < length && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) i++;
  bool negative = false;
  if (i < length && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  int64_t number = 0;
  for (; i < length && field[i] >= '0' && field[i] <= '7'; i++) {
    number = number * 8 + (field[i] - '0');
    if (number > INT32_MAX) return false;
  }
  if (negative && number != 0) return false;
  *value = int32_t(number);
  return true;
}

void header_text(char* out, const unsigned char* field, int32_t length) {
  int32_t n = 0;
  while (n < length - 1 && field[n]) n++;
  std::memcpy(out, field, size_t(n));
  out[n] = '\0';
}

int32_t header_entry_type(unsigned char flag, const char* name) {
  switch (flag) {
    case '\0':
    case '0': {
      size_t length = std::strlen(name);
      return length > 0 && name[length - 1] == '/' ? TarDirectoryEntry : TarFileEntry;
    }
    case '5':
      return TarDirectoryEntry;
    case '1':
      return TarHardLink;
    case '2':
      return TarSymbolicLink;
    default:
      return TarOther;
  }
}

}  // namespace archive
