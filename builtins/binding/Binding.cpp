// The host binding compiled into every builtin library: registration binds the
// host entries by name, and each forwarder passes its call to the bound address.
#include "builtins/binding/BuiltinLibrary.h"

#include <cstdio>
#include <cstdlib>

#include "framework/Hash.h"
#include "framework/platform/Win32ExternalLibrary.h"

namespace {

HostApiTable host_api;

// An unbound entry means the library was loaded by a program that offers no
// host (the compiler) and yet a body ran: stop rather than jump through null.
[[noreturn]] void unbound_entry(HostEntry entry) {
  std::fprintf(stderr, "Host entry '%s' is not bound\n", host_entry_names[static_cast<int32_t>(entry)]);
  std::fflush(stderr);
  std::abort();
}

template <typename Function>
Function* bound(HostEntry entry) {
  HostEntryAddress address = host_api.entries[static_cast<int32_t>(entry)];
  if (!address) unbound_entry(entry);
  return reinterpret_cast<Function*>(address);
}

}  // namespace

HostApiTable& host_api_table() { return host_api; }

TARN_EXPORT void* tarn_register_library(void* module) {
  void* address = nullptr;
  for (int32_t i = 0; i < host_entry_count; i++) {
    address = sys::module_symbol(module, host_entry_names[i]);
    host_api.entries[i] = reinterpret_cast<HostEntryAddress>(address);
  }
  return address;
}

#define TARN_HOST_FORWARD(result, name, parameters, arguments)                    \
  extern "C" __attribute__((visibility("hidden"))) result name parameters {      \
    return bound<result parameters>(HostEntry::name) arguments;                  \
  }
TARN_HOST_ENTRIES(TARN_HOST_FORWARD)
#undef TARN_HOST_FORWARD

int32_t location_parameter(TnVariable* location) {
  int32_t length = 0;
  const char* text = tnVariable_Value(location, &length);
  return length == 6 && compare_nocase(text, "script", 6) == 0 ? 1 : 2;
}
