// Reading builtin function tables exactly as the compiler does, and the
// persistent records and release calls of the host half.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "framework/ExternalCall.h"
#include "framework/ExternalLibrary.h"
#include "tests/host/HostApplication.h"

namespace {

// The directory comes from the build; fixture("TNBFixture") gives "<dir>/TNBFixture.so".
const std::string fixture_dir = TARN_FIXTURE_DIR;
std::string fixture(const char* name) { return fixture_dir + "/" + name + ".so"; }

// The manager is declared after the application, so it is built after it and destroyed before it.
struct Compiler {
  HostApplication application{nullptr};
  ExternalCallManager calls{&application};

  // The name's data and size are passed together, so the view's length bounds the lookup; the
  // manager answers null for a name it cannot match.
  ExternalCall* Find(std::string_view name) { return calls.FindFunction(name.data(), int32_t(name.size())); }
};

TEST(ExternalCallManager, ReadsTheTableAsStored) {
  Compiler compiler;
  // RegisterLibrary answers 1 on success; on failure the manager's Error() text is printed with
  // the assertion.
  ASSERT_EQ(compiler.calls.RegisterLibrary(fixture("TNBFixture").c_str()), 1) << compiler.calls.Error().CStr();

  const BuiltinFunction* echo = compiler.Find("fixture_echo")->Entry();
  ASSERT_EQ(echo->parameterCount, 1);
  EXPECT_STREQ(echo->parameters[0].name, "text");
  EXPECT_EQ(echo->parameters[0].byReference, 0);

  const BuiltinFunction* answer = compiler.Find("fixture_answer")->Entry();
  EXPECT_EQ(answer->parameterCount, 0);
  // A row without parameters stores a count of 0 and a null parameter pointer.
  EXPECT_EQ(answer->parameters, nullptr);

  // The stored lengths are data: the row answers only to its first 13 bytes,
  // and its parameter "colon" is stored with length 4.
  ExternalCall* print = compiler.Find("fixture_print");
  ASSERT_NE(print, nullptr);
  EXPECT_STREQ(print->Entry()->name, "fixture_print_now");
  EXPECT_EQ(print->Entry()->parameters[0].nameLength, 4);
  // The fixture declares this parameter as "&colon"; the row reports it as passed by reference.
  EXPECT_EQ(print->Entry()->parameters[0].byReference, 1);
  EXPECT_EQ(compiler.Find("fixture_print_now"), nullptr);
}

TEST(ExternalCallManager, MatchesWholeNamesIgnoringLetterCase) {
  Compiler compiler;
  ASSERT_EQ(compiler.calls.RegisterLibrary(fixture("TNBFixture").c_str()), 1);
  // Each case pairs a lookup name with whether it should resolve: a difference in letter case
  // still finds the row, while a prefix, an extension or an empty name does not.
  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"fixture_echo", true}, {"FIXTURE_Echo", true}, {"fixture_ech", false},
      {"fixture_echoo", false}, {"", false}, {"fixture_answer", true},
  };
  for (const Case& c : cases) EXPECT_EQ(compiler.Find(c.name) != nullptr, c.found) << c.name;
  // Both spellings reach the same ExternalCall object, not two objects for one row.
  EXPECT_EQ(compiler.Find("FIXTURE_ECHO"), compiler.Find("fixture_echo"));
}

// Variant1 also offers "FIXTURE_ECHO". Because TNBFixture registered first, "Fixture_Echo"
// resolves to the first library's row, named "fixture_echo". Names found only in the second
// library still resolve.
TEST(ExternalCallManager, FirstRegisteredLibraryWins) {
  Compiler compiler;
  ASSERT_EQ(compiler.calls.RegisterLibrary(fixture("TNBFixture").c_str()), 1);
  ASSERT_EQ(compiler.calls.RegisterLibrary(fixture("TNBFixtureVariant1").c_str()), 1);
  EXPECT_STREQ(compiler.Find("Fixture_Echo")->Entry()->name, "fixture_echo");
  EXPECT_STREQ(compiler.Find("fixture_other")->Entry()->name, "fixture_other");
}

// A failed lookup leaves no record of the miss, so the same name resolves once a library offering
// it is registered.
TEST(ExternalCallManager, MissIsNotCached) {
  Compiler compiler;
  EXPECT_EQ(compiler.Find("fixture_other"), nullptr);
  ASSERT_EQ(compiler.calls.RegisterLibrary(fixture("TNBFixtureVariant1").c_str()), 1);
  EXPECT_NE(compiler.Find("fixture_other"), nullptr);
}

TEST(ExternalCallManager, SameLibraryTwiceAndSeventeenLibraries) {
  Compiler compiler;
  // Registering the same path sixteen times answers 1 each time.
  for (int i = 0; i < 16; i++) ASSERT_EQ(compiler.calls.RegisterLibrary(fixture("TNBFixture").c_str()), 1);
  // This is the seventeenth registration; its names must still be searched.
  ASSERT_EQ(compiler.calls.RegisterLibrary(fixture("TNBFixtureVariant1").c_str()), 1);
  EXPECT_STREQ(compiler.Find("fixture_echo")->Entry()->name, "fixture_echo");
  EXPECT_NE(compiler.Find("fixture_other"), nullptr);
}

// Variant2's table holds only the terminating row, so registration succeeds but offers no name.
TEST(ExternalCallManager, EmptyTableRegistersAndOffersNothing) {
  Compiler compiler;
  EXPECT_EQ(compiler.calls.RegisterLibrary(fixture("TNBFixtureVariant2").c_str()), 1);
  EXPECT_EQ(compiler.Find("fixture_echo"), nullptr);
}

// Each failure answers 0 and leaves a message in Error(): a table export that returns null, a
// library without the table export, and a file that does not exist.
TEST(ExternalCallManager, RegistrationFailures) {
  Compiler compiler;
  EXPECT_EQ(compiler.calls.RegisterLibrary(fixture("TNBFixtureVariant3").c_str()), 0);
  EXPECT_STREQ(compiler.calls.Error().CStr(), "Unable to retrieve function descriptor table");

  EXPECT_EQ(compiler.calls.RegisterLibrary(fixture("TNBFixturePlain").c_str()), 0);
  // rfind(prefix, 0) == 0 checks that the message starts with the prefix; the text after it comes
  // from the dynamic loader and varies.
  EXPECT_EQ(std::string(compiler.calls.Error().CStr()).rfind("Unknown symbol 'tarn_function_table': ", 0), 0u)
      << compiler.calls.Error().CStr();

  EXPECT_EQ(compiler.calls.RegisterLibrary(fixture("TNBMissing").c_str()), 0);
  EXPECT_NE(std::string(compiler.calls.Error().CStr()).find("TNBMissing.so"), std::string::npos)
      << compiler.calls.Error().CStr();
}

// Destroying an unused function calls nothing in the library: the fixture's
// bodies would stop the process on their first host call here.
TEST(ExternalCallManager, DestroyingUncalledFunctionsCallsNoBody) {
  Compiler compiler;
  ASSERT_EQ(compiler.calls.RegisterLibrary(fixture("TNBFixture").c_str()), 1);
  // The function is found but never called; the test passes only if destroying the compiler at the
  // end of the scope enters no body.
  EXPECT_NE(compiler.Find("fixture_echo"), nullptr);
}

TEST(ExternalCallManagerDeathTest, BodyWithoutHostStopsNamingTheEntry) {
  Compiler compiler;
  ASSERT_EQ(compiler.calls.RegisterLibrary(fixture("TNBFixture").c_str()), 1);
  ExternalCall* echo = compiler.Find("fixture_echo");
  // The application was built with nullptr, so no host entry is bound. The first host call
  // bi_fixture_echo makes, tnVariableHash_Index, stops the process with a message naming that
  // entry.
  EXPECT_DEATH(echo->Call(nullptr, nullptr), "Host entry 'tnVariableHash_Index' is not bound");
}

// Each release is logged as "owner:data;" in a static string, so the order can still be read after
// the manager is gone. Owner and data must be NUL-terminated text.
struct Released {
  static inline std::string log;
  static void Record(void* owner, void* data) {
    log += static_cast<const char*>(owner);
    log += ":";
    log += static_cast<const char*>(data);
    log += ";";
  }
};

TEST(ExternalCallManager, PersistentRecordsReplaceByNameInAnyCase) {
  // The log is static and outlives each test, so it starts empty here.
  Released::log.clear();
  {
    Compiler compiler;
    char first[] = "first", second[] = "second", owner[] = "o";
    // Registered with length -1; a lookup of "STATE" over 5 bytes finds it, so the name matched
    // over its five letters.
    compiler.calls.RegisterPersistent(owner, "State", -1, first, Released::Record);
    EXPECT_EQ(compiler.calls.LookupPersistent("STATE", 5), first);
    // Registering again under the same name in another letter case releases the old record at
    // once: the log holds "o:first;" before the manager ends.
    compiler.calls.RegisterPersistent(owner, "sTaTe", 5, second, Released::Record);
    EXPECT_EQ(Released::log, "o:first;");
    EXPECT_EQ(compiler.calls.LookupPersistent("state", 5), second);
    // A 4-byte prefix of the name misses, so names match only as a whole.
    EXPECT_EQ(compiler.calls.LookupPersistent("stat", 4), nullptr);
    // Without a routine the record frees its data with the manager.
    compiler.calls.RegisterPersistent(nullptr, "Plain", 5, strdup("heap"), nullptr);
  }
  // Destroying the manager released "second" through its routine. The routine-less "Plain" record
  // added nothing to the log.
  EXPECT_EQ(Released::log, "o:first;o:second;");
}

TEST(ExternalCallManager, PersistentNamesKeepEmbeddedBytes) {
  Compiler compiler;
  char data[] = "x";
  const char key[] = {'\x01', '\0', '\x02', 'k'};
  // The name is taken by its byte count, so the embedded NUL does not end the key.
  compiler.calls.RegisterPersistent(nullptr, key, 4, data, [](void*, void*) {});
  EXPECT_EQ(compiler.calls.LookupPersistent(key, 4), data);
  // A 1-byte key is a different name from the 4-byte one, even though it matches the first byte.
  EXPECT_EQ(compiler.calls.LookupPersistent(key, 1), nullptr);
}

}  // namespace
