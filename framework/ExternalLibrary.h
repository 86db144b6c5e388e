// Shared libraries loaded on request, one object per path, registered with the
// host module on load and kept until their manager is destroyed.
#pragma once

#include <cstdint>

#include "framework/HashTable.h"
#include "framework/String.h"

class TarnApplication;

class ExternalLibrary {
public:
  ExternalLibrary(TarnApplication* application, const char* path);
  ExternalLibrary(const ExternalLibrary&) = delete;
  ExternalLibrary& operator=(const ExternalLibrary&) = delete;
  virtual ~ExternalLibrary();

  virtual int32_t Load(const char* path) = 0;
  // The address of an exported name, or null with the reason in the error text.
  virtual void* GetSymbol(const char* name) = 0;

  const String& Path() const { return path; }
  const String& Error() const { return error; }
  void SetError(const char* text, int32_t length = -1) { error.Assign(text, length); }

protected:
  TarnApplication* application;
  String path;
  String error;
};

template <>
struct HashTableKey<ExternalLibrary> {
  static const char* Text(ExternalLibrary* item) { return item->Path().data; }
  static int32_t Length(ExternalLibrary* item) { return item->Path().length; }
  static constexpr HashKeyOrder order = HashKeyOrder::Table;
};

class ExternalLibraryManager {
public:
  explicit ExternalLibraryManager(TarnApplication* application);
  ExternalLibraryManager(const ExternalLibraryManager&) = delete;
  ExternalLibraryManager& operator=(const ExternalLibraryManager&) = delete;
  virtual ~ExternalLibraryManager();

  // The cached library of the path (letter case ignored), else a newly loaded
  // one; null with the reason in the error text. Failures are not cached.
  virtual ExternalLibrary* OpenLibrary(const char* path);
  virtual ExternalLibrary* LoadLibrary(const char* path) = 0;

  const String& Error() const { return error; }
  void SetError(const char* text, int32_t length = -1) { error.Assign(text, length); }

protected:
  TarnApplication* application;
  String error;
  HashTable<ExternalLibrary> libraries{true, true, 12, 512};
};
