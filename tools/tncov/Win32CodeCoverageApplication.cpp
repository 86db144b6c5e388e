#include "tools/tncov/Win32CodeCoverageApplication.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/platform/FileSystem.h"
#include "framework/platform/Process.h"

namespace tncov {

namespace {

constexpr const char* compiler_name = "tnc1";

}  // namespace

Win32CodeCoverageApplication::Win32CodeCoverageApplication(int argument_count, char** arguments)
    : CodeCoverageApplication(argument_count, arguments),
      fileManager(this),
      temporaryDirectory(sys::temporary_directory()) {
  errorText[0] = 0;
  FindCompilerDirectory();
  compilerPath = compilerDirectory + "/" + compiler_name;
}

// The report file goes before the manager that pools it.
Win32CodeCoverageApplication::~Win32CodeCoverageApplication() {
  files.Clear();
  delete output;
  output = nullptr;
}

NetworkManager* Win32CodeCoverageApplication::GetNetworkManager() { return nullptr; }
FileManager* Win32CodeCoverageApplication::GetFileManager() { return &fileManager; }
ExternalLibraryManager* Win32CodeCoverageApplication::GetExternalLibraryManager() { return nullptr; }

const char* Win32CodeCoverageApplication::LastErrorText() {
  snprintf(errorText, sizeof errorText, "%s", strerror(errno));
  return errorText;
}

const char* Win32CodeCoverageApplication::TemporaryDirectory() { return temporaryDirectory.c_str(); }

int32_t Win32CodeCoverageApplication::ProbeCompilerDirectory(const char* directory, int32_t length) {
  std::string candidate(directory, static_cast<size_t>(length));
  if (!sys::is_executable(candidate + "/" + compiler_name)) return 0;
  compilerDirectory = candidate;
  return 1;
}

int32_t Win32CodeCoverageApplication::FindCompilerDirectory() {
  auto probe = [this](const char* directory, int32_t length) {
    return ProbeCompilerDirectory(directory, length) != 0;
  };
  if (sys::search_program_directories(probe)) return 1;
  compilerDirectory = sys::program_directory();  // where tnc1 should have been: the start failure names it
  return 0;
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
