#include "assembler/Win32AssemblerApplication.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "framework/platform/Win32ExternalLibrary.h"
#include "framework/platform/Win32FileManager.h"
#include "framework/platform/WinSockNetwork.h"

namespace assembler {

Win32AssemblerApplication::Win32AssemblerApplication(int argc, char** argv)
    : AssemblerApplication(argc, argv), fileManager(new Win32FileManager(this)),
      libraryManager(new Win32ExternalLibraryManager(this, nullptr)), networkManager(new WinSockNetworkManager(this)) {
  lastError[0] = 0;
}

Win32AssemblerApplication::~Win32AssemblerApplication() {
  delete networkManager;
  delete libraryManager;
  delete fileManager;
}

// Created like the other managers; nothing in the program calls it.
NetworkManager* Win32AssemblerApplication::GetNetworkManager() { return networkManager; }
FileManager* Win32AssemblerApplication::GetFileManager() { return fileManager; }
ExternalLibraryManager* Win32AssemblerApplication::GetExternalLibraryManager() { return libraryManager; }
int32_t Win32AssemblerApplication::Auxiliary10(int32_t) { return 0; }

const char* Win32AssemblerApplication::LastErrorText() {
  std::snprintf(lastError, sizeof lastError, "%s", std::strerror(errno));
  return lastError;
}

}  // namespace assembler
