// The byte-string builtins of TNBString: trimming, character classes and
// codes, substrings, case, length, padding and tokens. Classes and case are
// the C locale's, so only ASCII bytes belong to a class or change case.
#include <cctype>
#include <string_view>

#include "builtins/String/StringLibrary.h"

namespace strings {

namespace {

// Bytes from 0x80 never count as space. The cast to unsigned char keeps negative chars out of
// std::isspace, whose argument must fit unsigned char or be EOF.
bool is_space(char c) { return static_cast<unsigned char>(c) < 0x80 && std::isspace(static_cast<unsigned char>(c)); }

void set_text(TnVariable* result, std::string_view text) { tnVariable_SetValue(result, text.data(), int32_t(text.size())); }

// Narrows the view without allocating; "  ab \t" through both trims gives "ab", and an all-space
// text becomes empty.
std::string_view trim_front(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view trim_back(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// 1 when every byte is of the class (bytes from 0x80 are of none); the empty text passes.
template <int (*test)(int)>
int all_bytes(TnVariableHash* parameters, TnVariable* result) {
  // Starts at 1, so an empty text answers 1 for every class, isascii included.
  int32_t answer = 1;
  for (char c : text_parameter(parameters, 0)) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || !test(byte)) {
      answer = 0;
      break;
    }
  }
  tnVariable_SetValue_Integer(result, answer);
  return 0;
}

// all_bytes already answers 0 for any byte from 0x80, so this test makes isascii check that bound
// alone.
int is_ascii_byte(int) { return 1; }  // every byte below 0x80 passes

// Output has the input's length; bytes from 0x80 are copied unchanged, so only ASCII letters
// change case.
template <int (*map)(int)>
int map_bytes(TnVariableHash* parameters, TnVariable* result) {
  std::string_view text = text_parameter(parameters, 0);
  int32_t length = int32_t(text.size());
  char* block = result_block(length);
  for (int32_t i = 0; i < length; i++) {
    auto byte = static_cast<unsigned char>(text[size_t(i)]);
    block[i] = char(byte < 0x80 ? map(byte) : byte);
  }
  set_result_block(result, block, length);
  return 0;
}

// position from 1, clamped into 1..len+1; the empty text unless length > 0.
std::string_view substring_of(std::string_view text, int32_t position, int32_t length) {
  int64_t size = int64_t(text.size());
  int64_t from = position < 1 ? 1 : position > size ? size + 1 : position;
  if (length <= 0) return {};
  return text.substr(size_t(from - 1), size_t(std::min<int64_t>(length, size - from + 1)));
}

// A text already at least length bytes long comes back whole, not cut, as does any text when the
// fill is empty. Only the first byte of the fill is used: padl("7", 3, "0") gives "007" and padr
// gives "700".
int pad(TnVariableHash* parameters, TnVariable* result, bool left) {
  std::string_view text = text_parameter(parameters, 0);
  int32_t length = integer_parameter(parameters, 1);
  std::string_view fill = text_parameter(parameters, 2);
  int32_t size = int32_t(text.size());
  if (fill.empty() || size >= length) {
    set_text(result, text);
    return 0;
  }
  char* block = result_block(length);
  char* at = block;
  // For padr the text goes first and the fill after it; for padl the fill comes first and the text
  // after.
  if (!left) at = std::copy(text.begin(), text.end(), at);
  at = std::fill_n(at, length - size, fill.front());
  if (left) std::copy(text.begin(), text.end(), at);
  set_result_block(result, block, length);
  return 0;
}

}  // namespace

int bi_rtrim(TnProgram*, TnVariableHash* parameters, TnVariable* result, void**) {
  set_text(result, trim_back(text_parameter(parameters, 0)));
  return 0;
}

int bi_ltrim(TnProgram*, TnVariableHash* parameters, TnVariable* result, void**) {
  set_text(result, trim_front(text_parameter(parameters, 0)));
  return 0;
}

int bi_trim(TnProgram*, TnVariableHash* parameters, TnVariable* result, void**) {
  set_text(result, trim_back(trim_front(text_parameter(parameters, 0))));
  return 0;
}

int bi_isspace(TnProgram*, TnVariableHash* p, TnVariable* r, void**) { return all_bytes<std::isspace>(p, r); }
int bi_isalpha(TnProgram*, TnVariableHash* p, TnVariable* r, void**) { return all_bytes<std::isalpha>(p, r); }
int bi_isupper(TnProgram*, TnVariableHash* p, TnVariable* r, void**) { return all_bytes<std::isupper>(p, r); }
int bi_islower(TnProgram*, TnVariableHash* p, TnVariable* r, void**) { return all_bytes<std::islower>(p, r); }
int bi_isdigit(TnProgram*, TnVariableHash* p, TnVariable* r, void**) { return all_bytes<std::isdigit>(p, r); }
int bi_isxdigit(TnProgram*, TnVariableHash* p, TnVariable* r, void**) { return all_bytes<std::isxdigit>(p, r); }
int bi_isalnum(TnProgram*, TnVariableHash* p, TnVariable* r, void**) { return all_bytes<std::isalnum>(p, r); }
int bi_ispunct(TnProgram*, TnVariableHash* p, TnVariable* r, void**) { return all_bytes<std::ispunct>(p, r); }
int bi_isgraph(TnProgram*, TnVariableHash* p, TnVariable* r, void**) { return all_bytes<std::isgraph>(p, r); }
int bi_iscntrl(TnProgram*, TnVariableHash* p, TnVariable* r, void**) { return all_bytes<std::iscntrl>(p, r); }
int bi_isascii(TnProgram*, TnVariableHash* p, TnVariable* r, void**) { return all_bytes<is_ascii_byte>(p, r); }
int bi_isprint(TnProgram*, TnVariableHash* p, TnVariable* r, void**) { return all_bytes<std::isprint>(p, r); }

int bi_asciivalue(TnProgram*, TnVariableHash* parameters, TnVariable* result, void**) {
  std::string_view text = text_parameter(parameters, 0);
  // Only a one-byte text gives its code, 0..255 through the unsigned cast; the empty text and
  // longer texts give 0.
  tnVariable_SetValue_Integer(result, text.size() == 1 ? static_cast<unsigned char>(text[0]) : 0);
  return 0;
}

int bi_asciichar(TnProgram*, TnVariableHash* parameters, TnVariable* result, void**) {
  // Only the low 8 bits are kept, so 321 (256 + 65) gives the same byte as 65.
  char byte = char(integer_parameter(parameters, 0) & 0xFF);
  tnVariable_SetValue(result, &byte, 1);
  return 0;
}

int bi_substring(TnProgram*, TnVariableHash* parameters, TnVariable* result, void**) {
  set_text(result, substring_of(text_parameter(parameters, 0), integer_parameter(parameters, 1),
                                integer_parameter(parameters, 2)));
  return 0;
}

// The '&string_var' parameter is read as text like any other, so the result is the same as
// substring's.
int bi_substring_var(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void** data) {
  return bi_substring(program, parameters, result, data);
}

int bi_toupper(TnProgram*, TnVariableHash* p, TnVariable* r, void**) { return map_bytes<std::toupper>(p, r); }
int bi_tolower(TnProgram*, TnVariableHash* p, TnVariable* r, void**) { return map_bytes<std::tolower>(p, r); }

int bi_len(TnProgram*, TnVariableHash* parameters, TnVariable* result, void**) {
  tnVariable_SetValue_Integer(result, int32_t(text_parameter(parameters, 0).size()));
  return 0;
}

// Reads the reference parameter's text and answers its byte length, the same as len.
int bi_len_var(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void** data) {
  return bi_len(program, parameters, result, data);
}

int bi_padl(TnProgram*, TnVariableHash* parameters, TnVariable* result, void**) { return pad(parameters, result, true); }
int bi_padr(TnProgram*, TnVariableHash* parameters, TnVariable* result, void**) { return pad(parameters, result, false); }

// gettoken(string, sep, position): the position-th token between any bytes of sep.
int bi_gettoken(TnProgram*, TnVariableHash* parameters, TnVariable* result, void**) {
  // Empty tokens count: for "a,b,,c" with sep "," and position 3, the ends found are 1 and 3, then
  // 4, so token 3 is substr(4, 0), "". A position of 0 or less, or past the last token, leaves the
  // token empty.
  std::string_view text = text_parameter(parameters, 0);
  std::string_view separators = text_parameter(parameters, 1);
  int32_t position = integer_parameter(parameters, 2);
  std::string_view token;
  size_t start = 0;
  for (int32_t n = 1; n <= position; n++) {
    // With no separators there is no end to find, so the whole text is token 1 and every later
    // position gives "".
    size_t end = separators.empty() ? std::string_view::npos : text.find_first_of(separators, start);
    // A token with no separator after it runs to the end of the text.
    if (n == position) token = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  set_text(result, token);
  return 0;
}

}  // namespace strings
