// tncov on the platform: the temporary directory and the compiler it starts for the line lists.
#include "tools/tncov/Win32CodeCoverageApplication.h"

#include <vector>

#include "framework/platform/FileSystem.h"
#include "framework/platform/Process.h"

namespace tncov {

namespace {

constexpr const char* compiler_name = "tnc1";

}  // namespace

Win32CodeCoverageApplication::Win32CodeCoverageApplication(int argument_count, char** arguments)
    : PlatformApplication(argument_count, arguments, 0), temporaryDirectory(sys::temporary_directory()) {
  FindCompilerDirectory();
  compilerPath = compilerDirectory + "/" + compiler_name;
}

const char* Win32CodeCoverageApplication::TemporaryDirectory() { return temporaryDirectory.c_str(); }

int32_t Win32CodeCoverageApplication::ProbeCompilerDirectory(const char* directory, int32_t length) {
  return sys::directory_holds_program(directory, length, compiler_name, &compilerDirectory);
}

int32_t Win32CodeCoverageApplication::FindCompilerDirectory() {
  return sys::find_program_directory(
      [this](const char* directory, int32_t length) { return ProbeCompilerDirectory(directory, length) != 0; },
      &compilerDirectory);
}

// The arguments reach tnc1 as they are, with no shell between.
bool Win32CodeCoverageApplication::RunCompiler(const char* source, const char* list) {
  int status;
  if (sys::run_program(compilerPath, {compiler_name, "-L", "-o", list, source}, &status)) return status == 0;
  const char* reason = LastErrorText();
  WriteErrorString(String("Unable to execute tnc1: ") + reason + "\n");
  return false;
}

}  // namespace tncov
