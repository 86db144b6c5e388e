// tnprof on the platform: its file manager and the system's error texts.
#pragma once

#include "framework/platform/Win32FileManager.h"
#include "tools/tnprof/ProfileApplication.h"

namespace tnprof {

class Win32ProfileApplication : public ProfileApplication {
public:
  Win32ProfileApplication(int argument_count, char** arguments);
  ~Win32ProfileApplication() override;

  NetworkManager* GetNetworkManager() override;
  FileManager* GetFileManager() override;
  ExternalLibraryManager* GetExternalLibraryManager() override;
  const char* LastErrorText() override;

private:
  Win32FileManager fileManager;
  char errorText[512];
};

}  // namespace tnprof
