// The front end on the platform: finds tnc1 and tnasm, lists the builtin
// libraries and starts the children.
#pragma once

#include <string>
#include <vector>

#include "framework/platform/PlatformApplication.h"
#include "tools/tnc/CompilerFrontendApplication.h"

namespace tnc {

class Win32CompilerFrontendApplication : public PlatformApplication<CompilerFrontendApplication> {
public:
  Win32CompilerFrontendApplication(int argument_count, char** arguments);

  const char* TemporaryDirectory() override;
  int32_t FindBuiltinLibraries() override;
  int32_t RunCompiler(const char* input, const char* output) override;
  int32_t RunAssembler(const char* assembly, const char* output) override;
  virtual int32_t ProbeCompilerDirectory(const char* directory, int32_t length);
  virtual int32_t FindCompilerDirectory();
  virtual int32_t ListBuiltinLibraries(const char* directory);

private:
  // Runs one child; its start failure is reported with the program's name.
  int32_t RunChild(const std::string& path, const char* name, const std::vector<std::string>& arguments);

  List<String> builtinLibraries{true};
  std::string compilerDirectory;
  std::string compilerPath;
  std::string assemblerPath;
  std::string temporaryDirectory;
};

}  // namespace tnc
