// Loading libraries the way the compiler does: cached by path, registered with
// the program's own module (which offers no host entry), retried after failure.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "builtins/binding/BuiltinLibrary.h"
#include "framework/platform/Win32ExternalLibrary.h"
#include "tests/host/HostApplication.h"
#include "tests/support/ScratchDir.h"

namespace {

const std::string fixture_dir = TARN_FIXTURE_DIR;
const std::string fixture = fixture_dir + "/TNBFixture.so";
// TNBFixturePlain has no binding and no function table; it exports only the older registration
// name.
const std::string plain = fixture_dir + "/TNBFixturePlain.so";

// symbol casts the raw address from GetSymbol to the given function type; it is null when the
// symbol is absent.
template <typename Function>
Function* symbol(ExternalLibrary* library, const char* name) {
  return reinterpret_cast<Function*>(library->GetSymbol(name));
}

TEST(ExternalLibrary, OneObjectPerPathWhateverTheLetterCase) {
  HostApplication application(nullptr);
  ExternalLibraryManager* manager = application.GetExternalLibraryManager();
  ExternalLibrary* first = manager->OpenLibrary(fixture.c_str());
  ASSERT_NE(first, nullptr) << manager->Error().CStr();
  // A second open of the same path answers the cached object rather than loading the library
  // again.
  EXPECT_EQ(manager->OpenLibrary(fixture.c_str()), first);
  std::string upper = fixture_dir + "/TNBFIXTURE.SO";  // no such file: only the cache can answer
  EXPECT_EQ(manager->OpenLibrary(upper.c_str()), first);
  // The object keeps the path as spelled at its first open.
  EXPECT_STREQ(first->Path().CStr(), fixture.c_str());
}

TEST(ExternalLibrary, RegistrationWithoutHostLeavesEveryEntryNull) {
  HostApplication application(nullptr);
  ExternalLibrary* library = application.GetExternalLibraryManager()->OpenLibrary(fixture.c_str());
  ASSERT_NE(library, nullptr);
  // The fixture's export returns the host table that registration filled in. With a null host,
  // each entry is expected to stay null.
  const HostApiTable* table = symbol<const HostApiTable*()>(library, "fixture_host_api")();
  // host_entry_names is indexed like the entries, so a failure names the entry that was set.
  for (int32_t i = 0; i < host_entry_count; i++) EXPECT_EQ(table->entries[i], nullptr) << host_entry_names[i];
  // A second registration rebinds every entry and answers the last one.
  EXPECT_EQ(symbol<void*(void*)>(library, "tarn_register_library")(dlopen(nullptr, RTLD_NOW)), nullptr);
}

// The forwarders carry the host entry names; hidden, they can neither
// interpose on the host nor be interposed on by another library.
TEST(ExternalLibrary, ForwardersStayHidden) {
  HostApplication application(nullptr);
  ExternalLibrary* library = application.GetExternalLibraryManager()->OpenLibrary(fixture.c_str());
  ASSERT_NE(library, nullptr);
  // The host entry names must not resolve in the library, so its forwarders are not exported.
  for (const char* name : {"tnVariableHash_Index", "tnProgram_Lookup_ExternalFunction", "tnFile_Open"})
    EXPECT_EQ(library->GetSymbol(name), nullptr) << name;
  // The library's own entry points do resolve.
  for (const char* name : {"tarn_function_table", "tarn_register_library", "bi_fixture_echo"})
    EXPECT_NE(library->GetSymbol(name), nullptr) << name;
}

// Only the older TarnRegisterLibrary export exists here; the loader calls it with the program's
// module handle, and the library remembers it.
TEST(ExternalLibrary, OlderRegistrationExportGetsTheProgramModule) {
  HostApplication application(nullptr);
  ExternalLibrary* library = application.GetExternalLibraryManager()->OpenLibrary(plain.c_str());
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(symbol<void*()>(library, "fixture_registered_module")(), dlopen(nullptr, RTLD_NOW));
}

TEST(ExternalLibrary, MissingSymbolNamesItself) {
  HostApplication application(nullptr);
  ExternalLibrary* library = application.GetExternalLibraryManager()->OpenLibrary(plain.c_str());
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library->GetSymbol("no_such_symbol"), nullptr);
  // The message begins with the missing symbol's name; the rest is loader text.
  EXPECT_EQ(std::string(library->Error().CStr()).rfind("Unknown symbol 'no_such_symbol': ", 0), 0u)
      << library->Error().CStr();
}

// A failed open is not cached as a failure: once the file exists at the same path, the next open
// loads it.
TEST(ExternalLibrary, FailedLoadIsReportedAndTriedAgain) {
  HostApplication application(nullptr);
  ExternalLibraryManager* manager = application.GetExternalLibraryManager();
  test::ScratchDir scratch("external_library");
  std::string late = scratch.prefix() + "TNBLate.so";
  EXPECT_EQ(manager->OpenLibrary(late.c_str()), nullptr);
  EXPECT_NE(manager->Error().length, 0);
  // The file is copied only after the failed open, under the same path.
  std::filesystem::copy_file(fixture, late);
  EXPECT_NE(manager->OpenLibrary(late.c_str()), nullptr) << manager->Error().CStr();
  std::filesystem::remove(late);
}

}  // namespace
