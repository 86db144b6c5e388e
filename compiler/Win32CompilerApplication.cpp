#include "compiler/Win32CompilerApplication.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "framework/platform/FileSystem.h"
#include "framework/platform/Win32ExternalLibrary.h"
#include "framework/platform/Win32FileManager.h"
#include "framework/platform/WinSockNetwork.h"

namespace compiler {

Win32CompilerApplication::Win32CompilerApplication(int argc, char** argv)
    : CompilerApplication(argc, argv), fileManager(new Win32FileManager(this)),
      libraryManager(new Win32ExternalLibraryManager(this, nullptr)), networkManager(new WinSockNetworkManager(this)) {
  lastError[0] = 0;
}

Win32CompilerApplication::~Win32CompilerApplication() {
  delete networkManager;
  delete libraryManager;
  delete fileManager;
}

// Created like the other managers; nothing in the program calls it.
NetworkManager* Win32CompilerApplication::GetNetworkManager() { return networkManager; }
FileManager* Win32CompilerApplication::GetFileManager() { return fileManager; }
ExternalLibraryManager* Win32CompilerApplication::GetExternalLibraryManager() { return libraryManager; }
int32_t Win32CompilerApplication::Auxiliary10(int32_t) { return 0; }

const char* Win32CompilerApplication::LastErrorText() {
  std::snprintf(lastError, sizeof lastError, "%s", std::strerror(errno));
  return lastError;
}

int32_t Win32CompilerApplication::OutputIsPlainFile() { return sys::output_may_be_removed(outputName); }

}  // namespace compiler
