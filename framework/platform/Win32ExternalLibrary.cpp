/*
 * Loads shared libraries through dlopen and dlsym, keeping the loader's failure text in error. The
 * manager makes one Win32ExternalLibrary per path and returns it only after Load succeeds;
 * otherwise it copies the library's error and deletes it.
 */
#include "framework/platform/Win32ExternalLibrary.h"

#include <dlfcn.h>

namespace {

// dlerror() both reads and clears the loader's last failure.
const char* loader_error() {
  const char* text = dlerror();
  return text ? text : "unknown error";
}

using RegisterLibrary = void* (*)(void* module);

}  // namespace

void* sys::module_symbol(void* module, const char* name) { return dlsym(module, name); }

Win32ExternalLibrary::Win32ExternalLibrary(TarnApplication* application, const char* path, void* host_module)
    : ExternalLibrary(application, path), hostModule(host_module) {}

Win32ExternalLibrary::~Win32ExternalLibrary() {
  if (module) dlclose(module);
}

int32_t Win32ExternalLibrary::Load(const char* library_path) {
  module = dlopen(library_path, RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    error = loader_error();
    return 0;
  }
  // The registration entry point is optional: a library with neither name still loads, and one
  // that has it is called once with the host module.
  void* entry = dlsym(module, "tarn_register_library");
  if (!entry) entry = dlsym(module, "TarnRegisterLibrary");
  if (entry) reinterpret_cast<RegisterLibrary>(entry)(hostModule);
  return 1;
}

void* Win32ExternalLibrary::GetSymbol(const char* name) {
  // Clears any earlier failure, so the text read after a missing symbol belongs to this lookup.
  dlerror();
  void* address = dlsym(module, name);
  if (!address) {
    error = "Unknown symbol '";
    error += name;
    error += "': ";
    error += loader_error();
  }
  return address;
}

Win32ExternalLibraryManager::Win32ExternalLibraryManager(TarnApplication* application, void* host_module)
    : ExternalLibraryManager(application), hostModule(host_module ? host_module : dlopen(nullptr, RTLD_NOW)) {}


ExternalLibrary* Win32ExternalLibraryManager::LoadLibrary(const char* path) {
  auto* library = new Win32ExternalLibrary(application, path, hostModule);
  if (library->Load(path)) return library;
  error = library->Error();
  delete library;
  return nullptr;
}
