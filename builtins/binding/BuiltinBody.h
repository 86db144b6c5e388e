// The signature of a builtin body written once: program, parameters, result
// and data slot, each possibly unused by a given body.
#pragma once

#include "builtins/binding/BuiltinLibrary.h"

#define TARN_BODY(name)                                                                        \
  int name([[maybe_unused]] TnProgram* program, [[maybe_unused]] TnVariableHash* parameters, \
           [[maybe_unused]] TnVariable* result, [[maybe_unused]] void** data)
