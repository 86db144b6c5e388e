// A small builtin library for the tests: a few functions over the host binding,
// one without parameters, one whose stored name is shorter than its text.
#include <cctype>
#include <cstring>

#include "builtins/binding/BuiltinLibrary.h"

namespace {

int release_calls = 0;

// Per-program state owned by a persistent record; the data slot only caches it.
struct FixtureState {
  int32_t total;
};

constexpr char kStateKey[] = "Fixture-State";
constexpr int32_t kStateKeyLength = sizeof(kStateKey) - 1;

void release_state(TnProgram* program, void* data) {
  tnProgram_Output(program, "released", -1);
  tnProgram_Free(program, data);
}

}  // namespace

TARN_EXPORT int bi_fixture_echo(TnProgram*, TnVariableHash* parameters, TnVariable* result, void**) {
  int32_t length = 0;
  const char* text = tnVariable_Value(tnVariableHash_Index(parameters, 0), &length);
  tnVariable_SetValue(result, text, length);
  return 0;
}

TARN_EXPORT int bi_fixture_answer(TnProgram*, TnVariableHash*, TnVariable* result, void**) {
  tnVariable_SetValue_Integer(result, 42);
  return 0;
}

TARN_EXPORT int bi_fixture_remember(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void** data) {
  if (!program) {
    if (!parameters && !result) ++release_calls;
    return 0;
  }
  auto* state = static_cast<FixtureState*>(*data);
  if (!state) state = static_cast<FixtureState*>(tnProgram_Lookup_Persistent(program, kStateKey, kStateKeyLength));
  if (!state) {
    state = static_cast<FixtureState*>(tnProgram_Allocate(program, sizeof(FixtureState)));
    state->total = 0;
    tnProgram_Register_Persistent(program, kStateKey, kStateKeyLength, state, release_state);
  }
  *data = state;
  state->total += tnVariable_Value_Integer(tnVariableHash_Index(parameters, 0));
  tnVariable_SetValue_Integer(result, state->total);
  return 0;
}

TARN_EXPORT int bi_fixture_location(TnProgram*, TnVariableHash* parameters, TnVariable* result, void**) {
  tnVariable_SetValue_Integer(result, location_parameter(tnVariableHash_Index(parameters, 0)));
  return 0;
}

TARN_EXPORT int bi_fixture_print(TnProgram* program, TnVariableHash* parameters, TnVariable*, void**) {
  int32_t length = 0;
  const char* text = tnVariable_Value(tnVariableHash_Index(parameters, 0), &length);
  tnProgram_Output(program, text, length);
  return 0;
}

// Hands the engine a block of its own: the upper-cased copy of the argument.
TARN_EXPORT int bi_fixture_upper(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  int32_t length = 0;
  char* copy = tnVariable_Value_NS(tnVariableHash_Index(parameters, 0), &length);
  auto* block = static_cast<char*>(tnProgram_Allocate(program, length + 1));
  for (int32_t i = 0; i < length; i++) block[i] = char(std::toupper(static_cast<unsigned char>(copy[i])));
  block[length] = '\0';
  tnProgram_Free(program, copy);
  tnVariable_SetValue_Nocopy(result, block, length, length + 1);
  return 0;
}

namespace {

// "fixture_print_now" is stored with the length of "fixture_print".
constexpr BuiltinFunction functions[] = {
    binding::row<"fixture_echo", "text">(bi_fixture_echo),
    binding::row<"fixture_answer">(bi_fixture_answer),
    binding::row<"fixture_remember", "step">(bi_fixture_remember),
    binding::row<"fixture_location", "location">(bi_fixture_location),
    binding::row<binding::Name{"fixture_print_now", 13}, binding::Name{"&colon", 4}>(bi_fixture_print),
    binding::row<"fixture_upper", "text">(bi_fixture_upper),
    binding::end_of_table,
};

const BuiltinFunctionTable table = {1, functions};

}  // namespace

TARN_EXPORT const BuiltinFunctionTable* tarn_function_table() { return &table; }

// For the tests only: what registration bound, and how many release calls came.
TARN_EXPORT const HostApiTable* fixture_host_api() { return &host_api_table(); }
TARN_EXPORT int fixture_release_calls() { return release_calls; }
