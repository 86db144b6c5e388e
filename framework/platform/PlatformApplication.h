// The platform's services of a console program, written once for all five:
// the file manager, the library and network managers of the programs that
// have them, and the text of the last system error.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/Application.h"
#include "framework/ExternalLibrary.h"
#include "framework/Network.h"
#include "framework/platform/Win32FileManager.h"

// Managers beside the file manager that every program has.
enum PlatformService : int32_t { Service_Libraries = 1, Service_Network = 2 };

// The managers live in a base that is built before the program's own part
// and destroyed after it, so every file and library the program still holds
// is released while its manager exists.
class PlatformServices {
protected:
  PlatformServices() = default;
  PlatformServices(const PlatformServices&) = delete;
  PlatformServices& operator=(const PlatformServices&) = delete;
  ~PlatformServices();

  // Creates the managers for the application, once it is built; services:
  // PlatformService bits.
  void StartServices(TarnApplication* application, int32_t services);
  // The system's text for errno, kept until the next call.
  const char* SystemErrorText();

  std::unique_ptr<Win32FileManager> platformFiles;
  std::unique_ptr<ExternalLibraryManager> platformLibraries;
  std::unique_ptr<NetworkManager> platformNetwork;  // created for the frame, never used

private:
  char systemError[512] = {};
};

// Program: the program's application class, built from (argc, argv);
// services: PlatformService bits. No virtual operation is added, so the slot
// order stays that of Program.
template <class Program>
class PlatformApplication : private PlatformServices, public Program {
public:
  PlatformApplication(int argument_count, char** arguments, int32_t services)
      : Program(argument_count, arguments) {
    StartServices(this, services);
  }

  NetworkManager* GetNetworkManager() override { return platformNetwork.get(); }
  FileManager* GetFileManager() override { return platformFiles.get(); }
  ExternalLibraryManager* GetExternalLibraryManager() override { return platformLibraries.get(); }
  int32_t Auxiliary10(int32_t) override { return 0; }
  const char* LastErrorText() override { return SystemErrorText(); }
};
