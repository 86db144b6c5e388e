// Linear searches of an array: by comparison with a needle, and by a filter
// expression compiled once per program and text.
#include <cstdio>
#include <cstring>

#include "builtins/System/SystemLibrary.h"

namespace systemlib {

namespace {

constexpr char kFilterError[] = "Error in filter_expr parameter to tarn_array_search: %.*s";

int32_t start_index(TnVariable* array, int32_t offset) { return offset <= 0 ? tnVariable_Array_Min(array) : offset; }

// The compiled filter cached under (program identity, text); null after the
// program was ended with the compiler's error.
TnExpression* filter_expression(TnProgram* program, const char* text, int32_t length) {
  // Four bytes of the program handle, then the text.
  auto* key = static_cast<char*>(tnProgram_Allocate(program, length + 4));
  uint32_t identity = uint32_t(reinterpret_cast<uintptr_t>(program));
  std::memcpy(key, &identity, 4);
  std::memcpy(key + 4, text, size_t(length));
  auto* expression = static_cast<TnExpression*>(tnProgram_Lookup_Persistent(program, key, length + 4));
  if (!expression) {
    char* error = nullptr;
    int32_t errorLength = 0;
    expression = tnProgram_Compile_Dynamic_Expression(program, text, length, &error, &errorLength);
    if (expression) {
      tnProgram_Register_Persistent(program, key, length + 4, expression, [](TnProgram*, void*) {});
    } else {
      int32_t size = errorLength + 512;
      auto* message = static_cast<char*>(tnProgram_Allocate(program, size));
      int written = std::snprintf(message, size_t(size), kFilterError, int(errorLength), error ? error : "");
      tnProgram_FatalError(program, message, written < size ? written : size - 1);
      tnProgram_Free(program, message);
      tnProgram_Free(program, error);
    }
  }
  tnProgram_Free(program, key);
  return expression;
}

}  // namespace

// (needle, &haystack, offset): the first index from offset whose element
// compares equal to the needle, else 0.
TARN_BODY(array_find) {
  TnVariable* needle = parameter(parameters, 0);
  TnVariable* haystack = parameter(parameters, 1);
  if (tnVariable_Aggregate_Type(haystack) != Array) return tnVariable_SetValue_Integer(result, 0), 0;
  int32_t index = start_index(haystack, tnVariable_Value_Integer(parameter(parameters, 2)));
  while (index > 0) {
    TnVariable* element = tnVariable_Array_Element(index, haystack, 0);
    if (element && tnProgram_Compare(program, needle, element) == 0) break;
    index = tnVariable_Array_Next(haystack, index);
  }
  return tnVariable_SetValue_Integer(result, index), 0;
}

// (&array, offset, &element, filter_expr): the first index from offset whose
// element, seen through &element, makes the filter true, else 0.
TARN_BODY(array_search) {
  TnVariable* array = parameter(parameters, 0);
  if (tnVariable_Aggregate_Type(array) != Array) return tnVariable_SetValue_Integer(result, 0), 0;
  int32_t length = 0;
  const char* filter = tnVariable_Value(parameter(parameters, 3), &length);
  TnExpression* expression = filter_expression(program, filter, length);
  if (!expression) return tnVariable_SetValue_Integer(result, 0), 0;
  TnVariable* element = tnVariable_NextIdentity(parameter(parameters, 2));
  int32_t index = start_index(array, tnVariable_Value_Integer(parameter(parameters, 1)));
  while (index > 0) {
    if (TnVariable* candidate = tnVariable_Array_Element(index, array, 0)) {
      tnVariable_Make_Reference(element, candidate);
      int32_t answer = 0;
      if (!tnProgram_Execute_Dynamic_Expression_Boolean(program, expression, nullptr, &answer))
        return tnVariable_SetValue_Integer(result, 0), 0;
      if (answer) break;
    }
    index = tnVariable_Array_Next(array, index);
  }
  return tnVariable_SetValue_Integer(result, index), 0;
}

}  // namespace systemlib
