// The program's side: the engine's text codings and session ids, variables by
// name and by scope, language and database settings, headers, flushing,
// sleeping, and the hexadecimal codec.
#include <cstring>

#include "builtins/System/SystemLibrary.h"
#include "framework/Hash.h"

namespace systemlib {

namespace {

using Coder = char* (*)(TnProgram*, const char*, int32_t, int32_t*, int32_t*);

// The coder's new block goes to the result without copying.
void code_text(TnProgram* program, TnVariableHash* parameters, TnVariable* result, Coder coder) {
  int32_t length = 0, codedLength = 0, capacity = 0;
  const char* text = tnVariable_Value(parameter(parameters, 0), &length);
  char* coded = coder(program, text, length, &codedLength, &capacity);
  tnVariable_SetValue_Nocopy(result, coded, codedLength, capacity);
}

using Setting = int32_t (*)(TnProgram*, const char*, int32_t);

void set_setting(TnProgram* program, TnVariableHash* parameters, Setting setting) {
  int32_t length = 0;
  const char* text = tnVariable_Value(parameter(parameters, 0), &length);
  setting(program, text, length);
}

// A host block holding a copy of the text, for the engine to take over.
char* host_copy(TnProgram* program, const char* text, int32_t length) {
  auto* copy = static_cast<char*>(tnProgram_Allocate(program, length + 1));
  std::memcpy(copy, text, size_t(length));
  copy[length] = '\0';
  return copy;
}

using ScopeLister = int32_t (*)(TnProgram*, TnVariableList*);

// The scope's lister: its first letter alone, or its word at the start of the text.
ScopeLister scope_lister(const char* scope, int32_t length) {
  struct Scope {
    const char* word;
    int32_t length;
    ScopeLister lister;
  };
  static const Scope scopes[] = {{"global", 6, tnProgram_Global_Variables},
                                 {"local", 5, tnProgram_Local_Variables},
                                 {"system", 6, tnProgram_System_Variables}};
  for (const Scope& s : scopes) {
    if (length == 1 ? compare_nocase(scope, s.word, 1) == 0
                    : length >= s.length && compare_nocase(scope, s.word, uint32_t(s.length)) == 0)
      return s.lister;
  }
  return nullptr;
}

int hex_nibble(char c) {
  c = char(c | 0x20);
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

}  // namespace

}  // namespace systemlib

using namespace systemlib;

TARN_EXPORT TARN_BODY(bi_encodeattribute) { return code_text(program, parameters, result, tnProgram_Attribute_Encode), 0; }
TARN_EXPORT TARN_BODY(bi_decodeattribute) { return code_text(program, parameters, result, tnProgram_Attribute_Decode), 0; }
TARN_EXPORT TARN_BODY(bi_encodeentities) { return code_text(program, parameters, result, tnProgram_Entity_Encode), 0; }
TARN_EXPORT TARN_BODY(bi_decodeentities) { return code_text(program, parameters, result, tnProgram_Entity_Decode), 0; }

TARN_EXPORT TARN_BODY(bi_makesessionid) {
  int32_t length = 0;
  char* id = tnProgram_MakeSessionID(program, &length);
  return tnVariable_SetValue_Nocopy(result, id, length, length), 0;
}

// The value of the variable the text names, or the empty text.
TARN_EXPORT TARN_BODY(bi_tarn_variable_value) {
  int32_t length = 0;
  const char* name = tnVariable_Value(parameter(parameters, 0), &length);
  if (TnVariable* found = tnProgram_Lookup_Variable(program, name, length))
    return tnVariable_SetValue_Variable(result, found), 0;
  return tnVariable_SetValue(result, "", 0), 0;
}

// The names of a scope's variables joined by ",".
TARN_EXPORT TARN_BODY(bi_tarn_getvarlist) {
  int32_t length = 0;
  const char* scope = tnVariable_Value(parameter(parameters, 0), &length);
  TnVariableList* list = tnVariableList_Allocate();
  if (ScopeLister lister = scope_lister(scope, length)) lister(program, list);
  TextBuffer names(program);
  for (TnVariable* variable = tnVariableList_First(list); variable; variable = tnVariableList_Next(list)) {
    if (names.Length() > 0) names.Append(',');
    int32_t nameLength = 0;
    const char* name = tnVariable_Name(variable, &nameLength);
    names.Append(name, nameLength);
  }
  tnVariableList_Free(list);
  return names.HandTo(result, names.Length()), 0;
}

TARN_EXPORT TARN_BODY(bi_tarn_setlanguage) { return set_setting(program, parameters, tnProgram_SetLanguage), 0; }
TARN_EXPORT TARN_BODY(bi_tarn_setdefaultlanguage) {
  return set_setting(program, parameters, tnProgram_SetDefaultLanguage), 0;
}
TARN_EXPORT TARN_BODY(bi_tarn_setdefaultdatabase) {
  return set_setting(program, parameters, tnProgram_SetDefaultDatabase), 0;
}

// The engine takes both copies.
TARN_EXPORT TARN_BODY(bi_tarn_output_header) {
  int32_t nameLength = 0, valueLength = 0;
  const char* name = tnVariable_Value(parameter(parameters, 0), &nameLength);
  const char* value = tnVariable_Value(parameter(parameters, 1), &valueLength);
  int32_t answer = tnProgram_Output_Header(program, host_copy(program, name, nameLength), nameLength, 1,
                                           host_copy(program, value, valueLength), valueLength, 1);
  return tnVariable_SetValue_Integer(result, answer), 0;
}

TARN_EXPORT TARN_BODY(bi_tarn_output_flush) { return tnProgram_Output_Flush(program), 0; }

TARN_EXPORT TARN_BODY(bi_tarn_sleep) {
  return tnProgram_Sleep(program, tnVariable_Value_Integer(parameter(parameters, 0))), 0;
}

// Two lower-case hexadecimal digits per byte.
TARN_EXPORT TARN_BODY(bi_tarn_hex_encode) {
  int32_t n = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(tnVariable_Value(parameter(parameters, 0), &n));
  if (n > (INT32_MAX - 1) / 2) return 0;  // the text would not fit a value
  auto* hex = static_cast<char*>(tnProgram_Allocate(program, 2 * n + 1));
  for (int32_t i = 0; i < n; i++) {
    hex[2 * i] = "0123456789abcdef"[bytes[i] >> 4];
    hex[2 * i + 1] = "0123456789abcdef"[bytes[i] & 15];
  }
  hex[2 * n] = '\0';
  return tnVariable_SetValue_Nocopy(result, hex, 2 * n, 2 * n + 1), 0;
}

// A byte per pair of characters, a character that is no hex digit counting 0;
// an odd last character is one more byte of its own value.
TARN_EXPORT TARN_BODY(bi_tarn_hex_decode) {
  int32_t n = 0;
  const char* hex = tnVariable_Value(parameter(parameters, 0), &n);
  int32_t size = int32_t((int64_t(n) + 1) / 2 + 1);
  auto* bytes = static_cast<char*>(tnProgram_Allocate(program, size));
  int32_t count = 0;
  for (int32_t i = 0; i + 1 < n; i += 2) bytes[count++] = char(hex_nibble(hex[i]) << 4 | hex_nibble(hex[i + 1]));
  if (n % 2) bytes[count++] = char(hex_nibble(hex[n - 1]));
  bytes[count] = '\0';
  return tnVariable_SetValue_Nocopy(result, bytes, count, size), 0;
}
