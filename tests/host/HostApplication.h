// The application object of a program that loads builtin libraries: only its
// library manager matters. A null host module registers libraries the way the
// compiler does, with the program's own module.
#pragma once

#include <cerrno>
#include <cstring>

#include "framework/Application.h"
#include "framework/platform/Win32ExternalLibrary.h"

class HostApplication : public ConsoleApplication {
public:
  explicit HostApplication(void* host_module)
      : ConsoleApplication(1, const_cast<char**>(program_arguments)), libraries(this, host_module) {}

  NetworkManager* GetNetworkManager() override { return nullptr; }
  FileManager* GetFileManager() override { return nullptr; }
  ExternalLibraryManager* GetExternalLibraryManager() override { return &libraries; }
  int32_t Auxiliary10(int32_t) override { return 0; }
  const char* LastErrorText() override { return std::strerror(errno); }
  int32_t LongOptionTakesArgument(const char*) override { return 0; }
  int32_t ShortOptionTakesArgument(unsigned char) override { return 0; }
  int32_t HandleShortOption(char, const char*) override { return 0; }
  int32_t HandleLongOption(const char*, const char*) override { return 0; }

private:
  static constexpr const char* program_arguments[] = {"testhost", nullptr};
  Win32ExternalLibraryManager libraries;
};
