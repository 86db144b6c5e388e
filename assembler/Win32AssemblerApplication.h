// The assembler program on the platform's file and library services.
#pragma once

#include "assembler/AssemblerApplication.h"

class Win32FileManager;
class Win32ExternalLibraryManager;
class WinSockNetworkManager;

namespace assembler {

class Win32AssemblerApplication : public AssemblerApplication {
public:
  Win32AssemblerApplication(int argc, char** argv);
  ~Win32AssemblerApplication() override;

  NetworkManager* GetNetworkManager() override;
  FileManager* GetFileManager() override;
  ExternalLibraryManager* GetExternalLibraryManager() override;
  int32_t Auxiliary10(int32_t argument) override;
  const char* LastErrorText() override;

private:
  Win32FileManager* fileManager;
  Win32ExternalLibraryManager* libraryManager;
  WinSockNetworkManager* networkManager;
  char lastError[512];
};

}  // namespace assembler
