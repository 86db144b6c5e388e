/*
 * Manages builtin functions supplied by external libraries, and named persistent records.
 * RegisterLibrary opens a library through the application's library manager, calls its exported
 * table function, and appends the library and its function rows to a growing array. FindFunction
 * searches those rows in registration order and caches each hit as an ExternalCall keyed by the
 * row's name. An ExternalCall owns a result Variable and a data slot that the body may fill across
 * calls; on destruction the slot is handed back to the body. Persistent records own a copy of
 * their name and are replaced by name.
 */
#include "framework/ExternalCall.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/Application.h"
#include "framework/ExternalLibrary.h"
#include "framework/Growth.h"
#include "framework/Hash.h"
#include "framework/Variable.h"

namespace {

constexpr int32_t kLibraryGrowth = 16;

}  // namespace

ExternalCall::ExternalCall(const BuiltinFunction* entry) : entry(entry), result(new Variable()) {}

ExternalCall::~ExternalCall() {
  // The body gets null program, parameters and result, plus the data slot, so it can free what it
  // stored there; a function that never set the slot gets no such call.
  if (data) entry->function(nullptr, nullptr, nullptr, &data);
  result->Release();
}

int32_t ExternalCall::Call(TnProgram* program, TnVariableHash* parameters) {
  // A result still referenced elsewhere must not be overwritten.
  if (result->RefCount() < 2) {
    result->Clear();
  } else {
    // This call's reference is dropped, so the other holder keeps the old variable alone.
    result->Release();
    result = new Variable();
  }
  // The slot is passed by address so the body can keep state in it between calls.
  entry->function(program, parameters, reinterpret_cast<TnVariable*>(result), &data);
  return 1;
}

ExternalCallPersistentData::ExternalCallPersistentData(void* owner, const char* text, int32_t length, void* data,
                                                       PersistentDestructor destructor)
    : owner(owner),
      name(static_cast<char*>(std::malloc(size_t(length) + 1))),
      nameLength(length),
      data(data),
      destructor(destructor) {
  std::memcpy(name, text, size_t(length));
}

ExternalCallPersistentData::~ExternalCallPersistentData() {
  if (destructor)
    destructor(owner, data);
  else
    std::free(data);
  std::free(name);
}

ExternalCallManager::ExternalCallManager(TarnApplication* application)
    : application(application), libraries(new RegisteredLibrary[kLibraryGrowth]()) {}

// The members then go in reverse order: the persistent records (their routines
// run) before the functions (their release calls).
ExternalCallManager::~ExternalCallManager() { delete[] libraries; }

int32_t ExternalCallManager::RegisterLibrary(const char* path) {
  ExternalLibraryManager* manager = application->GetExternalLibraryManager();
  ExternalLibrary* library = manager->OpenLibrary(path);
  if (!library) {
    if (manager->Error().length) error = manager->Error();
    return 0;
  }
  void* address = library->GetSymbol("tarn_function_table");
  if (!address) {
    if (library->Error().length) error = library->Error();
    return 0;
  }
  const BuiltinFunctionTable* table = reinterpret_cast<FunctionTableExport>(address)();
  if (!table) {
    error = "Unable to retrieve function descriptor table";
    return 0;
  }
  if (count == capacity) {
    // With 16 slots full, grown_capacity(16, 16) gives 32; the entries are copied across before
    // the old array is freed.
    int32_t size = grown_capacity(capacity, kLibraryGrowth);
    auto* grown = new RegisteredLibrary[size_t(size)]();
    std::copy_n(libraries, count, grown);
    delete[] libraries;
    libraries = grown;
    capacity = size;
  }
  libraries[count++] = {library, table->functions};
  return 1;
}

ExternalCall* ExternalCallManager::FindFunction(const char* name, int32_t length) {
  if (ExternalCall* cached = functions.Find(name, length)) return cached;
  for (int32_t i = 0; i < count; i++) {
    // Each table ends at a row with a null name; earlier libraries are searched first, so the
    // first one offering a name wins.
    for (const BuiltinFunction* row = libraries[i].functions; row && row->name; row++) {
      if (row->nameLength == length && compare_nocase(row->name, name, uint32_t(length)) == 0) {
        auto* call = new ExternalCall(row);
        // Only hits are cached, so a miss is searched again and a library registered later can
        // still supply the name.
        functions.Insert(call);
        return call;
      }
    }
  }
  return nullptr;
}

void* ExternalCallManager::LookupPersistent(const char* name, int32_t length) {
  // A negative length means the name is NUL-terminated.
  if (length < 0) length = int32_t(std::strlen(name));
  ExternalCallPersistentData* record = persistent.Find(name, length);
  return record ? record->data : nullptr;
}

int32_t ExternalCallManager::RegisterPersistent(void* owner, const char* name, int32_t length, void* data,
                                                PersistentDestructor destructor) {
  if (length < 0) length = int32_t(std::strlen(name));
  // Remove yields the old record or null; deleting it runs its destructor routine or frees its
  // data.
  delete persistent.Remove(name, length);
  return persistent.Insert(new ExternalCallPersistentData(owner, name, length, data, destructor));
}
