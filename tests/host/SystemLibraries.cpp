// The engine's system libraries for the test host: each registered name opens
// one shared object of the system, once, and its routines are found by name.
#include "tests/host/SystemLibraries.h"

#include <dlfcn.h>

#include <cstring>
#include <string_view>

#include "framework/BuiltinInterface.h"

namespace testhost {

namespace {

struct SystemLibrary {
  std::string_view name;
  const char* file;
  void* module = nullptr;
  std::string error;
};

SystemLibrary libraries[] = {
    {"GD", "libgd.so.3", nullptr, {}},
};

struct Hidden {
  std::string library;
  std::string routine;
  std::string alias;
};

Hidden& hidden() {
  static Hidden instance;
  return instance;
}

SystemLibrary* S(TnSystemLibrary* handle) { return reinterpret_cast<SystemLibrary*>(handle); }

}  // namespace

void hide_system_library(const std::string& name) { hidden().library = name; }

void hide_system_routine(const std::string& name, const std::string& alias) {
  hidden().routine = name;
  hidden().alias = alias;
}

}  // namespace testhost

#pragma GCC visibility push(default)
extern "C" {

// The library registered under name, opened on first use; null when unknown,
// hidden or when the system lacks it.
TnSystemLibrary* tnProgram_SystemLibrary(TnProgram*, const char* name) {
  for (testhost::SystemLibrary& library : testhost::libraries) {
    if (library.name != name || testhost::hidden().library == name) continue;
    if (!library.module) library.module = dlopen(library.file, RTLD_NOW | RTLD_LOCAL);
    return library.module ? reinterpret_cast<TnSystemLibrary*>(&library) : nullptr;
  }
  return nullptr;
}

void* tnSystemLibrary_GetFunction(TnSystemLibrary* handle, const char* name) {
  testhost::SystemLibrary* library = testhost::S(handle);
  const testhost::Hidden& hidden = testhost::hidden();
  const char* lookup = name;
  if (!hidden.routine.empty() && hidden.routine == name) {
    lookup = nullptr;
  } else if (!hidden.alias.empty() && hidden.alias == name) {
    lookup = hidden.routine.c_str();
  }
  void* address = lookup ? dlsym(library->module, lookup) : nullptr;
  if (!address) {
    const char* reason = lookup ? dlerror() : nullptr;
    library->error = reason ? reason : std::string("Routine '") + name + "' is hidden";
  }
  return address;
}

// The text of the library's last failed lookup.
const char* tnSystemLibrary_Error(TnSystemLibrary* handle, int32_t* length) {
  const std::string& error = testhost::S(handle)->error;
  if (length) *length = int32_t(error.size());
  return error.c_str();
}

}  // extern "C"
#pragma GCC visibility pop
