// The system libraries the test host hands its libraries by name, as the
// engine does ("GD": the system's libgd), and the switches tests use to make
// a library or one of its routines look missing.
#pragma once

#include <string>

#pragma GCC visibility push(default)
namespace testhost {

// tnProgram_SystemLibrary answers null for this name from now on; "" shows every library again.
void hide_system_library(const std::string& name);

// tnSystemLibrary_GetFunction answers null for this routine from now on; with
// an alias the routine answers to that name only (a stdcall-decorated one, say).
// "" shows every routine again.
void hide_system_routine(const std::string& name, const std::string& alias = "");

}  // namespace testhost
#pragma GCC visibility pop
