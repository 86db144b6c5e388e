// Libraries through the dynamic loader: loaded with RTLD_NOW | RTLD_LOCAL so
// that no library's symbols reach another, and registered with the host module.
#pragma once

#include "framework/ExternalLibrary.h"

namespace sys {
// The address of name in a loaded module (a dlopen handle), or null.
void* module_symbol(void* module, const char* name);
}  // namespace sys

class Win32ExternalLibrary : public ExternalLibrary {
public:
  Win32ExternalLibrary(TarnApplication* application, const char* path, void* host_module);
  ~Win32ExternalLibrary() override;

  int32_t Load(const char* path) override;
  void* GetSymbol(const char* name) override;

protected:
  void* hostModule;        // handed to the registration entry point
  void* module = nullptr;  // the loaded library; unloaded by the destructor
};

class Win32ExternalLibraryManager : public ExternalLibraryManager {
public:
  // Without a host module, libraries are registered with the program's own
  // module, which offers them no host entry.
  Win32ExternalLibraryManager(TarnApplication* application, void* host_module);

  ExternalLibrary* LoadLibrary(const char* path) override;

protected:
  void* hostModule;
};
