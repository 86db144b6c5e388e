// Every host entry the test host does not offer yet stops the process with
// its name. These definitions are weak: an entry defined in another file of
// the host replaces its stand-in here.
#include <cstdio>
#include <cstdlib>

#include "framework/BuiltinInterface.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

[[noreturn]] void not_offered(const char* name) {
  std::fprintf(stderr, "Host entry '%s' is not offered by the test host\n", name);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

#define TARN_HOST_STAND_IN(result, name, parameters, arguments) \
  extern "C" __attribute__((weak, visibility("default"))) result name parameters { not_offered(#name); }
TARN_HOST_ENTRIES(TARN_HOST_STAND_IN)
