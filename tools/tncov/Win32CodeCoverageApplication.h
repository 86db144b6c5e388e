// tncov on the platform: its file manager, the temporary directory, and the
// compiler it starts for the line lists.
#pragma once

#include <string>

#include "framework/platform/PlatformApplication.h"
#include "tools/tncov/CodeCoverageApplication.h"

namespace tncov {

class Win32CodeCoverageApplication : public PlatformApplication<CodeCoverageApplication> {
public:
  Win32CodeCoverageApplication(int argument_count, char** arguments);

  const char* TemporaryDirectory() override;
  bool RunCompiler(const char* source, const char* list) override;
  int32_t FindCompilerDirectory() override;
  int32_t ProbeCompilerDirectory(const char* directory, int32_t length) override;

private:
  std::string temporaryDirectory;
  std::string compilerDirectory;
  std::string compilerPath;
};

}  // namespace tncov
