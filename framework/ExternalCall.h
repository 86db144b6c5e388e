// The builtin functions of registered libraries: their tables, looked up by
// name (first library wins), the calling of bodies, and named persistent records.
#pragma once

#include <cstdint>

#include "framework/BuiltinInterface.h"
#include "framework/HashTable.h"
#include "framework/String.h"

class ExternalLibrary;
class TarnApplication;
class Variable;

// One function of one library's table; created by the first lookup.
class ExternalCall {
public:
  explicit ExternalCall(const BuiltinFunction* entry);
  ExternalCall(const ExternalCall&) = delete;
  ExternalCall& operator=(const ExternalCall&) = delete;
  // Makes the release call when the data slot is set.
  virtual ~ExternalCall();
  // Runs the body with a fresh or cleared result variable; returns 1.
  virtual int32_t Call(TnProgram* program, TnVariableHash* parameters);

  const BuiltinFunction* Entry() const { return entry; }
  Variable* Result() const { return result; }
  void* DataSlot() const { return data; }

protected:
  const BuiltinFunction* entry;  // the library keeps the row
  void* data = nullptr;
  Variable* result;
};

using PersistentDestructor = void (*)(void* owner, void* data);

class ExternalCallPersistentData {
public:
  ExternalCallPersistentData(void* owner, const char* name, int32_t length, void* data,
                             PersistentDestructor destructor);
  ExternalCallPersistentData(const ExternalCallPersistentData&) = delete;
  ExternalCallPersistentData& operator=(const ExternalCallPersistentData&) = delete;
  // Runs the routine with (owner, data), or frees the data when there is none.
  ~ExternalCallPersistentData();

  void* owner;
  char* name;  // exactly the given bytes, no NUL
  int32_t nameLength;
  void* data;
  PersistentDestructor destructor;
};

template <>
struct HashTableKey<ExternalCall> {
  static const char* Text(ExternalCall* item) { return item->Entry()->name; }
  static int32_t Length(ExternalCall* item) { return item->Entry()->nameLength; }
  static constexpr HashKeyOrder order = HashKeyOrder::Table;
};

template <>
struct HashTableKey<ExternalCallPersistentData> {
  static const char* Text(ExternalCallPersistentData* item) { return item->name; }
  static int32_t Length(ExternalCallPersistentData* item) { return item->nameLength; }
  static constexpr HashKeyOrder order = HashKeyOrder::Table;
};

class ExternalCallManager {
public:
  explicit ExternalCallManager(TarnApplication* application);
  ExternalCallManager(const ExternalCallManager&) = delete;
  ExternalCallManager& operator=(const ExternalCallManager&) = delete;
  virtual ~ExternalCallManager();

  // Loads the library (once per path) and lists its table; 0 with the reason
  // in the error text on failure.
  virtual int32_t RegisterLibrary(const char* path);
  // The function of the first registered library offering the name (letter
  // case ignored), or null; misses are not cached.
  virtual ExternalCall* FindFunction(const char* name, int32_t length);
  virtual void* LookupPersistent(const char* name, int32_t length);
  // Replaces a record of the same name (its routine runs); returns the new slot.
  virtual int32_t RegisterPersistent(void* owner, const char* name, int32_t length, void* data,
                                     PersistentDestructor destructor);

  const String& Error() const { return error; }

  struct RegisteredLibrary {
    ExternalLibrary* library;  // owned by the library manager
    const BuiltinFunction* functions;
  };

protected:
  TarnApplication* application;
  HashTable<ExternalCall> functions{true, true, 12, 512};
  String error;
  RegisteredLibrary* libraries;
  int32_t capacity = 16;
  int32_t count = 0;
  HashTable<ExternalCallPersistentData> persistent{true, true, 12, 512};
};
