// tnprof on the platform: a file manager and nothing else.
#include "tools/tnprof/Win32ProfileApplication.h"

namespace tnprof {

Win32ProfileApplication::Win32ProfileApplication(int argument_count, char** arguments)
    : PlatformApplication(argument_count, arguments, 0) {}

}  // namespace tnprof
