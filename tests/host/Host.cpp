// The program side of the test host: memory with a count of open blocks,
// persistent records, output, script functions, and the C++ API for tests.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "framework/ExternalCall.h"
#include "framework/Hash.h"
#include "framework/Variable.h"
#include "tests/host/HostApplication.h"
#include "tests/host/HostBlocks.h"
#include "tests/host/TestHost.h"

namespace testhost {

// The libraries stay loaded for the whole process, as in the engine.
HostApplication& application() {
  // Built on the first call and kept until the process exits, so loaded libraries never outlive
  // it; it is given this library's own module handle.
  static NetworkHostApplication instance(host_module());
  return instance;
}

namespace {

// Goes up for each block handed out or tracked and down for each one freed or forgotten; for
// example, two allocations and one free leave 1.
int64_t open_blocks = 0;

// A record's release routine with the program it belongs to.
struct PersistentOwner {
  TnProgram* program;
  TnPersistentRelease release;
};

// Takes back ownership of the PersistentOwner made at registration and deletes it on return, even
// when no release routine was given.
void release_record(void* owner, void* data) {
  std::unique_ptr<PersistentOwner> record(static_cast<PersistentOwner*>(owner));
  if (record->release) record->release(record->program, data);
}

// A negative length means the text runs to its NUL, so "abc" with -1 gives 3; zero stays zero.
int32_t text_length(const char* text, int32_t length) { return length < 0 ? int32_t(std::strlen(text)) : length; }

std::string make_directory(const std::string& path) {
  // An existing directory is not an error here, and the path is returned so it can be used in
  // member initializers.
  std::filesystem::create_directory(path);
  return path;
}

std::string temporary_directory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarn-host-XXXXXX";
  // mkdtemp replaces the XXXXXX inside pattern's own buffer, so on success pattern already holds
  // the created path.
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace

void* allocate_block(int32_t size) {
  ++open_blocks;
  // A zero or negative size still gets a one-byte block, so that every counted allocation has a
  // pointer that free_block can later uncount.
  return std::malloc(size > 0 ? size_t(size) : 1);
}

void free_block(void* block) {
  // A null pointer was never counted, so it leaves the count alone.
  if (!block) return;
  --open_blocks;
  std::free(block);
}

// Lowers the count without freeing, because the block now belongs to the host.
void forget_block() { --open_blocks; }

void track_block() { ++open_blocks; }

int64_t outstanding_blocks() { return open_blocks; }

void* host_module() {
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&host_module), &info);
  // RTLD_NOLOAD only returns a handle to a module that is already loaded, found through the file
  // that holds host_module itself; the static keeps the first result.
  static void* module = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  return module;
}

Arguments::~Arguments() {
  // Releases each entry once, matching the Retain in Add or the creation in Text, Integer and
  // Double.
  for (Variable* variable : variables) variable->Release();
}

Arguments& Arguments::Text(std::string_view text) {
  variables.push_back(new Variable("", 0, text.data(), int32_t(text.size())));
  return *this;
}

Arguments& Arguments::Integer(int32_t value) {
  variables.push_back(new Variable("", 0, int(value)));
  return *this;
}

Arguments& Arguments::Double(double value) {
  variables.push_back(new Variable("", 0, value));
  return *this;
}

Arguments& Arguments::Add(Variable* variable) {
  variable->Retain();
  variables.push_back(variable);
  return *this;
}

// scriptRoot and dataRoot are built from directory, so directory must be declared before them in
// the class.
Program::Program()
    : calls(new ExternalCallManager(&testhost::application())),
      directory(temporary_directory()),
      scriptRoot(make_directory(directory + "/script")),
      dataRoot(make_directory(directory + "/data")) {}

Program::~Program() {
  // Ends the libraries first, so their release callbacks run before the temporary directory is
  // removed.
  End();
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}

int32_t Program::Load(const std::string& library_path) { return calls ? calls->RegisterLibrary(library_path.c_str()) : 0; }

Variable* Program::Call(std::string_view name, Arguments& arguments) {
  // The view need not end in a NUL, so its size is passed explicitly; after End, or for an unknown
  // name, the result is null.
  ExternalCall* call = calls ? calls->FindFunction(name.data(), int32_t(name.size())) : nullptr;
  if (!call) return nullptr;
  call->Call(Handle(), arguments.Handle());
  return call->Result();
}

void Program::Define(std::string_view name, ScriptFunction function) {
  functions.emplace_back(std::string(name), std::move(function));
}

void Program::End() {
  // Release callbacks may still call in; they find the records gone.
  ExternalCallManager* ending = calls;
  // Cleared before the delete, so callbacks made during teardown get a null lookup or -1 from
  // registration.
  calls = nullptr;
  delete ending;
}

std::string Program::Error() const { return calls ? std::string(calls->Error().CStr()) : std::string(); }

}  // namespace testhost

using testhost::Program;

#pragma GCC visibility push(default)
extern "C" {

void* tnProgram_Allocate(TnProgram*, int32_t size) { return testhost::allocate_block(size); }

void tnProgram_Free(TnProgram*, void* block) { testhost::free_block(block); }

void* tnProgram_Lookup_Persistent(TnProgram* program, const char* key, int32_t keyLength) {
  ExternalCallManager* calls = Program::From(program)->calls;
  return calls ? calls->LookupPersistent(key, testhost::text_length(key, keyLength)) : nullptr;
}

int32_t tnProgram_Register_Persistent(TnProgram* program, const char* key, int32_t keyLength, void* data,
                                      TnPersistentRelease release) {
  ExternalCallManager* calls = Program::From(program)->calls;
  // The owner record is freed later by release_record when the manager releases the entry.
  if (!calls) return -1;
  auto* owner = new testhost::PersistentOwner{program, release};
  return calls->RegisterPersistent(owner, key, testhost::text_length(key, keyLength), data, testhost::release_record);
}

int32_t tnProgram_Output(TnProgram* program, const char* text, int32_t length) {
  length = testhost::text_length(text, length);
  Program::From(program)->output.append(text, size_t(length));
  return length;
}

// The test host sets no time limit on a program: nothing to reset.
void tnProgram_ResetGlobalTimeout(TnProgram*) {}

int32_t tnProgram_RunFunction(TnProgram* program, const char* name, int32_t length, TnVariableList* arguments,
                              TnVariable* result) {
  length = testhost::text_length(name, length);
  for (auto& [defined, function] : Program::From(program)->functions) {
    // Names match without regard to case but must have the same length, so "Foo" finds "foo"; when
    // no name matches, the result is 0.
    if (int32_t(defined.size()) != length || compare_nocase(defined.data(), name, uint32_t(length)) != 0) continue;
    std::vector<Variable*> list;
    auto* variables = reinterpret_cast<VariableList*>(arguments);
    // A null argument list gives the function an empty vector.
    for (Variable* v = variables ? variables->First() : nullptr; v; v = variables->Next()) list.push_back(v);
    return function(list, reinterpret_cast<Variable*>(result));
  }
  return 0;
}

}  // extern "C"
#pragma GCC visibility pop
