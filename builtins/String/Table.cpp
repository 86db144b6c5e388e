// TNBString's function table and the parameter readers its bodies share.
#include "builtins/String/StringLibrary.h"

namespace strings {

namespace {

// The rows come from the same list as the declarations in StringLibrary.h, and
// binding::end_of_table follows the last row to close the table.
constexpr BuiltinFunction functions[] = {TNBSTRING_FUNCTIONS(TARN_BUILTIN_ROW) binding::end_of_table};
constexpr BuiltinFunctionTable table = {1, functions};

}  // namespace

// The pointer and length come from one tnVariable_Value call; length starts at 0 so the view is
// sized from the engine's answer alone.
std::string_view text_parameter(TnVariableHash* parameters, int32_t i) {
  int32_t length = 0;
  const char* text = tnVariable_Value(tnVariableHash_Index(parameters, i), &length);
  return {text, size_t(length)};
}

int32_t integer_parameter(TnVariableHash* parameters, int32_t i) {
  return tnVariable_Value_Integer(tnVariableHash_Index(parameters, i));
}

// One byte more than length, to hold the NUL that set_result_block writes.
char* result_block(int32_t length) { return static_cast<char*>(tnProgram_Allocate(nullptr, length + 1)); }

void set_result_block(TnVariable* result, char* block, int32_t length) {
  block[length] = '\0';
  tnVariable_SetValue_Nocopy(result, block, length, length + 1);
}

}  // namespace strings

// The table is a namespace-scope constexpr object, so the returned address stays valid for as long
// as the library is loaded.
TARN_EXPORT const BuiltinFunctionTable* tarn_function_table() { return &strings::table; }
