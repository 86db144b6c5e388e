// The compiler program on the platform's file and library services.
#pragma once

#include "compiler/CompilerApplication.h"

class Win32FileManager;
class Win32ExternalLibraryManager;
class WinSockNetworkManager;

namespace compiler {

class Win32CompilerApplication : public CompilerApplication {
public:
  Win32CompilerApplication(int argc, char** argv);
  ~Win32CompilerApplication() override;

  NetworkManager* GetNetworkManager() override;
  FileManager* GetFileManager() override;
  ExternalLibraryManager* GetExternalLibraryManager() override;
  int32_t Auxiliary10(int32_t argument) override;
  const char* LastErrorText() override;
  int32_t OutputIsPlainFile() override;

private:
  Win32FileManager* fileManager;
  Win32ExternalLibraryManager* libraryManager;
  WinSockNetworkManager* networkManager;
  char lastError[512];
};

}  // namespace compiler
