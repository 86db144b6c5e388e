// Variants of a builtin library for the table reader's tests, chosen by
// FIXTURE_VARIANT: 1 another library offering a name of the fixture, 2 an empty
// table, 3 a table export that gives no table.
#include "builtins/binding/BuiltinLibrary.h"

#if FIXTURE_VARIANT == 1
TARN_EXPORT int bi_fixture_other(TnProgram*, TnVariableHash*, TnVariable* result, void**) {
  tnVariable_SetValue(result, "other", -1);
  return 0;
}

namespace {
const BuiltinFunction functions[] = {
    {"FIXTURE_ECHO", 12, 0, nullptr, bi_fixture_other},
    {"fixture_other", 13, 0, nullptr, bi_fixture_other},
    {nullptr, 0, 0, nullptr, nullptr},
};
const BuiltinFunctionTable table = {1, functions};
}  // namespace
TARN_EXPORT const BuiltinFunctionTable* tarn_function_table() { return &table; }
#elif FIXTURE_VARIANT == 2
namespace {
const BuiltinFunction functions[] = {{nullptr, 0, 0, nullptr, nullptr}};
const BuiltinFunctionTable table = {1, functions};
}  // namespace
TARN_EXPORT const BuiltinFunctionTable* tarn_function_table() { return &table; }
#else
TARN_EXPORT const BuiltinFunctionTable* tarn_function_table() { return nullptr; }
#endif
