// Creation of the platform's managers and the system's error text.
#include "framework/platform/PlatformApplication.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "framework/platform/Win32ExternalLibrary.h"
#include "framework/platform/WinSockNetwork.h"

PlatformServices::~PlatformServices() = default;

void PlatformServices::StartServices(TarnApplication* application, int32_t services) {
  platformFiles = std::make_unique<Win32FileManager>(application);
  // No host module: the programs register libraries but offer no host entries.
  if (services & Service_Libraries)
    platformLibraries = std::make_unique<Win32ExternalLibraryManager>(application, nullptr);
  if (services & Service_Network) platformNetwork = std::make_unique<WinSockNetworkManager>(application);
}

const char* PlatformServices::SystemErrorText() {
  std::snprintf(systemError, sizeof systemError, "%s", std::strerror(errno));
  return systemError;
}
