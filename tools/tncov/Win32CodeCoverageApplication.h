// tncov on the platform: its file manager, the temporary directory, and the
// compiler it starts for the line lists.
#pragma once

#include <string>

#include "framework/platform/Win32FileManager.h"
#include "tools/tncov/CodeCoverageApplication.h"

namespace tncov {

class Win32CodeCoverageApplication : public CodeCoverageApplication {
public:
  Win32CodeCoverageApplication(int argument_count, char** arguments);
  ~Win32CodeCoverageApplication() override;

  NetworkManager* GetNetworkManager() override;
  FileManager* GetFileManager() override;
  ExternalLibraryManager* GetExternalLibraryManager() override;
  const char* LastErrorText() override;

  const char* TemporaryDirectory() override;
  bool RunCompiler(const char* source, const char* list) override;
  int32_t FindCompilerDirectory() override;
  int32_t ProbeCompilerDirectory(const char* directory, int32_t length) override;

private:
  Win32FileManager fileManager;
  std::string temporaryDirectory;
  char errorText[512];
  std::string compilerDirectory;
  std::string compilerPath;
};

}  // namespace tncov
