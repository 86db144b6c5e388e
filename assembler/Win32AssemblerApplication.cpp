#include "assembler/Win32AssemblerApplication.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "framework/platform/Win32ExternalLibrary.h"
#include "framework/platform/Win32FileManager.h"

Win32AssemblerApplication::Win32AssemblerApplication(int argc, char** argv)
    : AssemblerApplication(argc, argv), fileManager(new Win32FileManager(this)),
      libraryManager(new Win32ExternalLibraryManager(this, nullptr)) {
  lastError[0] = 0;
}

Win32AssemblerApplication::~Win32AssemblerApplication() {
  delete libraryManager;
  delete fileManager;
}

// The assembler has no use for the network.
NetworkManager* Win32AssemblerApplication::GetNetworkManager() { return nullptr; }
FileManager* Win32AssemblerApplication::GetFileManager() { return fileManager; }
ExternalLibraryManager* Win32AssemblerApplication::GetExternalLibraryManager() { return libraryManager; }
int32_t Win32AssemblerApplication::Auxiliary10(int32_t) { return 0; }

const char* Win32AssemblerApplication::LastErrorText() {
  std::snprintf(lastError, sizeof lastError, "%s", std::strerror(errno));
  return lastError;
}
