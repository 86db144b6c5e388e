/*
 * Caches loaded libraries by path. OpenLibrary returns the stored object for a known path;
 * otherwise it asks the subclass's LoadLibrary and stores only a successful result, so a failed
 * path is tried again next time.
 */
#include "framework/ExternalLibrary.h"

ExternalLibrary::ExternalLibrary(TarnApplication* application, const char* path)
    : application(application), path(path) {}

ExternalLibrary::~ExternalLibrary() = default;

ExternalLibraryManager::ExternalLibraryManager(TarnApplication* application) : application(application) {}

ExternalLibraryManager::~ExternalLibraryManager() = default;

ExternalLibrary* ExternalLibraryManager::OpenLibrary(const char* path) {
  if (ExternalLibrary* cached = libraries.Find(path)) return cached;
  ExternalLibrary* library = LoadLibrary(path);
  if (library) libraries.Insert(library);
  return library;
}
