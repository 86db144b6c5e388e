#include "tools/tnprof/Win32ProfileApplication.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tnprof {

Win32ProfileApplication::Win32ProfileApplication(int argument_count, char** arguments)
    : ProfileApplication(argument_count, arguments), fileManager(this) {
  errorText[0] = 0;
}

// The report file goes before the manager that pools it.
Win32ProfileApplication::~Win32ProfileApplication() {
  delete output;
  output = nullptr;
}

NetworkManager* Win32ProfileApplication::GetNetworkManager() { return nullptr; }
FileManager* Win32ProfileApplication::GetFileManager() { return &fileManager; }
ExternalLibraryManager* Win32ProfileApplication::GetExternalLibraryManager() { return nullptr; }

const char* Win32ProfileApplication::LastErrorText() {
  snprintf(errorText, sizeof errorText, "%s", strerror(errno));
  return errorText;
}

}  // namespace tnprof
