// TNBSystem's bodies and the growing text buffer they share: arrays and
// structures, searches, the sort, serialization, variables and program
// settings, and the hexadecimal codec.
#pragma once

#include <cstdint>

#include "builtins/binding/BuiltinBody.h"

namespace systemlib {

// Aggregate types as the host reports them.
enum AggregateType : int32_t { Scalar = 0, Array = 1, Structure = 2 };

// Text built by appends in a host block, handed to a result without copying.
class TextBuffer {
public:
  explicit TextBuffer(TnProgram* program);
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  // Frees the block unless it was handed over.
  ~TextBuffer();

  void Append(const char* bytes, int32_t count);
  void Append(char byte) { Append(&byte, 1); }
  void Truncate(int32_t newLength) { length = newLength; }
  int32_t Length() const { return length; }
  const char* Data() const { return data; }
  // The first count bytes become the result's value.
  void HandTo(TnVariable* result, int32_t count);

private:
  TnProgram* program;
  char* data;
  int32_t length = 0;
  int32_t capacity = 64;
};

// Parameter i of a call.
inline TnVariable* parameter(TnVariableHash* parameters, int32_t i) { return tnVariableHash_Index(parameters, i); }

// tnVariable_ElementsUsed of an array, else 0.
int32_t count_of(TnVariable* array);

// The body of tarn_array_insert and tarn_array_insert_var, and the bodies that
// exist only in the function table.
TARN_BODY(array_clear);
TARN_BODY(array_delete);
TARN_BODY(array_merge);
TARN_BODY(array_merge_ref);
TARN_BODY(array_copy);
TARN_BODY(array_copy_ref);
TARN_BODY(array_insert);
TARN_BODY(array_insert_ref);
TARN_BODY(array_pop);
TARN_BODY(array_pop_ref);
TARN_BODY(array_shift);
TARN_BODY(array_shift_ref);
TARN_BODY(array_find);
TARN_BODY(array_search);
TARN_BODY(array_binarysearch);

}  // namespace systemlib

#define SYSTEM_EXPORTS(X)                                                                                  \
  X(encodeattribute) X(decodeattribute) X(encodeentities) X(decodeentities) X(makesessionid)              \
  X(tarn_array_elements) X(tarn_array_min) X(tarn_array_max) X(tarn_array_next) X(tarn_array_previous)    \
  X(tarn_array_collapse) X(tarn_array_sort) X(tarn_struct_members) X(tarn_array_serialize)               \
  X(tarn_array_deserialize) X(tarn_variable_value) X(tarn_getvarlist) X(tarn_setlanguage)                 \
  X(tarn_setdefaultlanguage) X(tarn_setdefaultdatabase) X(tarn_output_header) X(tarn_output_flush)        \
  X(tarn_element_exists) X(tarn_member_exists) X(tarn_sleep) X(tarn_hex_encode) X(tarn_hex_decode)

#define SYSTEM_DECLARE_EXPORT(name) TARN_EXPORT TARN_BODY(bi_##name);
SYSTEM_EXPORTS(SYSTEM_DECLARE_EXPORT)
#undef SYSTEM_DECLARE_EXPORT
