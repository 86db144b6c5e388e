// A library without the binding: it registers under the older export name and
// remembers the module it was given; it has no function table.
#include "builtins/binding/BuiltinLibrary.h"

namespace {
void* registered_module = nullptr;
}

TARN_EXPORT void* TarnRegisterLibrary(void* module) {
  registered_module = module;
  return nullptr;
}

TARN_EXPORT void* fixture_registered_module() { return registered_module; }
