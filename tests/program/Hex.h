// Byte strings to and from hex text, for expected sections and files.
#pragma once

#include <cctype>
#include <cstdio>
#include <string>

namespace test {

// "de ad be ef" (any white space, '#' comments to the end of a line) to bytes.
inline std::string from_hex(const std::string& text) {
  std::string bytes, digits;
  bool comment = false;
  for (char c : text) {
    if (c == '\n') comment = false;
    if (comment || c == '#') {
      comment = true;
      continue;
    }
    if (isxdigit((unsigned char)c)) digits += c;
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) bytes += char(std::stoi(digits.substr(i, 2), nullptr, 16));
  return bytes;
}

// Sixteen bytes a line, or one line with perLine 0.
inline std::string to_hex(const std::string& bytes, size_t perLine = 16) {
  std::string text;
  char cell[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(cell, sizeof cell, "%02x", (unsigned char)bytes[i]);
    text += cell;
    text += ((perLine && i % perLine == perLine - 1) || i + 1 == bytes.size()) ? "\n" : " ";
  }
  return text;
}

}  // namespace test
