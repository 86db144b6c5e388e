// The fixture library run end to end in the test host: registration binds
// every entry, bodies set results, persistent records live until the end.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "framework/Variable.h"
#include "tests/host/TestHost.h"

namespace {

using testhost::Arguments;
using testhost::Program;

// Path of the fixture library that each HostTest loads.
const std::string fixture = std::string(TARN_FIXTURE_DIR) + "/TNBFixture.so";

// Copies the variable's value into a std::string, stopping at the first NUL.
std::string text_of(Variable* variable) { return variable->Value().CStr(); }

template <typename Function>
Function* fixture_symbol(const char* name) {
  // `RTLD_NOLOAD` gives a handle only if the library is already loaded, so symbols come from the
  // copy the Program loaded, and nullptr comes back when it is not loaded.
  void* module = dlopen(fixture.c_str(), RTLD_NOW | RTLD_NOLOAD);
  return module ? reinterpret_cast<Function*>(dlsym(module, name)) : nullptr;
}

// Host blocks opened since the test began.
struct BlockCount {
  int64_t start = testhost::outstanding_blocks();
  int64_t Open() const { return testhost::outstanding_blocks() - start; }
};

// `blocks` is declared before `program`, so its count starts before the program exists; `SetUp`
// stops the test with the program's error unless `Load` returns 1.
struct HostTest : testing::Test {
  BlockCount blocks;
  Program program;
  void SetUp() override { ASSERT_EQ(program.Load(fixture), 1) << program.Error(); }
};

TEST_F(HostTest, EveryEntryIsBoundToTheHost) {
  // The table the library received at registration; each slot must equal the host's own export of
  // the same name.
  const HostApiTable* table = fixture_symbol<const HostApiTable*()>("fixture_host_api")();
  for (int32_t i = 0; i < host_entry_count; i++)
    EXPECT_EQ(reinterpret_cast<void*>(table->entries[i]), dlsym(testhost::host_module(), host_entry_names[i]))
        << host_entry_names[i];
  EXPECT_NE(table->entries[host_entry_count - 1], nullptr);
}

TEST_F(HostTest, BodiesSetResults) {
  Arguments echo;
  // The embedded NUL shows that text passes by its length, not as a C string.
  echo.Text(std::string_view("a\0b", 3));
  EXPECT_EQ(std::string(program.Call("fixture_echo", echo)->Value().data, 3), std::string("a\0b", 3));

  Arguments none;
  EXPECT_EQ(program.Call("FIXTURE_ANSWER", none)->Value_Integer(), 42);
  // An unknown function name gives nullptr instead of a result.
  EXPECT_EQ(program.Call("fixture_missing", none), nullptr);

  Arguments upper;
  upper.Text("mixed Case");
  EXPECT_EQ(text_of(program.Call("fixture_upper", upper)), "MIXED CASE");
  EXPECT_EQ(blocks.Open(), 0);
}

TEST_F(HostTest, ByReferenceArgumentAndOutput) {
  auto* colon = new Variable("colon", 5, "page text", 9);
  Arguments arguments;
  arguments.Add(colon);
  // Gives up this test's reference after `Add`; the call still uses the variable through
  // `arguments`.
  colon->Release();
  Variable* result = program.Call("fixture_print", arguments);
  // The function writes the argument's value to the program's output and leaves its result empty.
  EXPECT_EQ(program.Output(), "page text");
  EXPECT_TRUE(result->IsEmpty());
}

TEST_F(HostTest, ResultStillReferencedElsewhereIsNotOverwritten) {
  Arguments first;
  first.Text("one");
  Variable* kept = program.Call("fixture_echo", first);
  // With the first result still referenced here, the second call must produce a new variable
  // instead of writing into this one.
  kept->Retain();
  Arguments second;
  second.Text("two");
  Variable* fresh = program.Call("fixture_echo", second);
  EXPECT_NE(fresh, kept);
  EXPECT_EQ(text_of(kept), "one");
  EXPECT_EQ(text_of(fresh), "two");
  kept->Release();
}

TEST_F(HostTest, PersistentRecordLivesUntilTheEnd) {
  // The counter lives in the library, so it is read first and only its growth is checked.
  int releases = fixture_symbol<int()>("fixture_release_calls")();
  // The record adds across calls: 2 + 3, then 5, gives 10.
  for (int step : {2, 3}) {
    Arguments arguments;
    arguments.Integer(step);
    program.Call("fixture_remember", arguments);
  }
  Arguments again;
  again.Integer(5);
  EXPECT_EQ(program.Call("fixture_remember", again)->Value_Integer(), 10);
  EXPECT_NE(program.Output(), "released");
  // The record's single block stays open until the program ends.
  EXPECT_EQ(blocks.Open(), 1);

  program.End();
  // The record's release freed its block; the function's release call came
  // with everything but the data slot null.
  EXPECT_EQ(program.Output(), "released");
  EXPECT_EQ(blocks.Open(), 0);
  EXPECT_EQ(fixture_symbol<int()>("fixture_release_calls")(), releases + 1);
}

TEST_F(HostTest, ReleaseCallLeavesTheRecordInPlace) {
  Arguments arguments;
  arguments.Integer(1);
  program.Call("fixture_remember", arguments);
  // The key "Fixture-State" is 13 characters; the look-up with "fixture-state" below finds the
  // same record, so keys match without regard to case.
  void* state = tnProgram_Lookup_Persistent(program.Handle(), "Fixture-State", 13);
  ASSERT_NE(state, nullptr);
  auto* remember = fixture_symbol<int(TnProgram*, TnVariableHash*, TnVariable*, void**)>("bi_fixture_remember");
  // Calling the function directly with null program, hash and arguments, and a slot holding the
  // record, must leave the slot and the registered record unchanged.
  void* slot = state;
  remember(nullptr, nullptr, nullptr, &slot);
  EXPECT_EQ(slot, state);
  EXPECT_EQ(tnProgram_Lookup_Persistent(program.Handle(), "fixture-state", 13), state);
}

TEST_F(HostTest, LocationParameter) {
  struct Case {
    const char* text;
    int32_t location;
  } cases[] = {
      {"script", 1}, {"SCRIPT", 1}, {"ScRiPt", 1}, {"scripts", 2}, {"scrip", 2}, {"data", 2}, {"", 2}, {"1", 2},
  };
  for (const Case& c : cases) {
    Arguments arguments;
    arguments.Text(c.text);
    EXPECT_EQ(program.Call("fixture_location", arguments)->Value_Integer(), c.location) << c.text;
  }
}

TEST(Host, AllocationWithoutProgram) {
  BlockCount blocks;
  // Allocation works without a program and is counted among host blocks; freeing null is ignored.
  void* block = tnProgram_Allocate(nullptr, 16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(blocks.Open(), 1);
  tnProgram_Free(nullptr, block);
  tnProgram_Free(nullptr, nullptr);
  EXPECT_EQ(blocks.Open(), 0);
}

TEST(Host, ScriptFunctionsRunByName) {
  Program program;
  // The callback sets its result to its argument count and returns 1.
  program.Define("Callback", [](const std::vector<Variable*>& arguments, Variable* result) {
    result->SetValue_Integer(int(arguments.size()));
    return 1;
  });
  TnVariableList* list = tnVariableList_Allocate();
  TnVariable* argument = tnVariable_Allocate("a", 1, "x", 1);
  tnVariableList_Insert(list, argument);
  tnVariable_Free(argument);
  TnVariable* result = tnVariable_Allocate("", 0, nullptr, 0);
  // Look-up ignores case ("callback" finds "Callback") and a length of -1 means the name is
  // measured; an undefined name gives 0.
  EXPECT_EQ(tnProgram_RunFunction(program.Handle(), "callback", -1, list, result), 1);
  EXPECT_EQ(tnVariable_Value_Integer(result), 1);
  EXPECT_EQ(tnProgram_RunFunction(program.Handle(), "other", -1, list, result), 0);
  tnVariable_Free(result);
  tnVariableList_Free(list);
}

TEST(Host, FilesStayBelowTheirRoots) {
  Program program;
  TnProgram* p = program.Handle();
  TnFile* file = tnFile_Open(p, 2, "note.txt", -1, 14);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(tnFile_Write(file, "hello", 5), 5);
  tnFile_Close(file);
  // Location 2 resolves below `DataRoot`.
  EXPECT_TRUE(std::ifstream(program.DataRoot() + "/note.txt").good());
  EXPECT_EQ(tnFile_Size(p, 2, "note.txt", -1), 5);
  // The same name under location 1 does not exist, so the two roots are separate.
  EXPECT_EQ(tnFile_Exists(p, 1, "note.txt", -1), 0);
  // A path that climbs out with ".." is refused with nullptr.
  EXPECT_EQ(tnFile_Open(p, 2, "../script/x", -1, 14), nullptr);
  EXPECT_EQ(tnFile_MakeDirectory(p, 1, "sub", 3), 0);
  EXPECT_NE(tnFile_IsDirectory(p, 1, "sub", 3), 0);

  file = tnFile_Open(p, 2, "note.txt", -1, 1);
  char buffer[8] = {};
  // After a seek to offset 1, an 8-byte read returns the 4 remaining bytes; the zeroed buffer ends
  // them with a NUL.
  EXPECT_EQ(tnFile_Seek(file, 1), 1);
  EXPECT_EQ(tnFile_Read(file, buffer, 8), 4);
  EXPECT_STREQ(buffer, "ello");
  tnFile_Close(file);

  TnVariableList* list = tnVariableList_Allocate();
  // The listing returns 3 entries, including "." and "..".
  EXPECT_EQ(tnDirectory_Listing(p, 2, "", 0, list), 3);
  std::string names;
  for (TnVariable* v = tnVariableList_First(list); v; v = tnVariableList_Next(list)) names += tnVariable_Value(v, nullptr) + std::string(" ");
  EXPECT_EQ(names, ". .. note.txt ");
  tnVariableList_Free(list);

  // Deleting a missing file returns -1 and leaves a non-empty error text.
  EXPECT_EQ(tnFile_Delete(p, 2, "missing", -1), -1);
  int32_t length = 0;
  EXPECT_GT(std::string(tnFile_Error(p, nullptr, &length)).size(), 0u);
}

TEST(Host, AggregateEntriesOnFrameworkVariables) {
  TnVariable* structure = tnVariable_Allocate("s", 1, nullptr, 0);
  // A last argument of 0 only looks up, giving null for a missing member; 1 creates it.
  EXPECT_EQ(tnVariable_Struct_Member("b", -1, structure, 0), nullptr);
  TnVariable* b = tnVariable_Struct_Member("b", -1, structure, 1);
  ASSERT_NE(b, nullptr);
  tnVariable_SetValue(b, "2", -1);
  TnVariable* a = tnVariable_Allocate("", 0, "1", 1);
  // Member names ignore case: set as "A", found as "a".
  tnVariable_Set_Struct_Member("A", 1, a, structure);
  tnVariable_Free(a);  // the structure keeps its own reference
  EXPECT_EQ(tnVariable_Struct_Member("a", 1, structure, 0), a);
  EXPECT_EQ(tnVariable_ElementsUsed(structure), 2);

  TnVariableList* list = tnVariableList_Allocate();
  EXPECT_EQ(tnVariable_Aggregate_List(structure, list), 2);
  std::string texts;
  for (TnVariable* v = tnVariableList_First(list); v; v = tnVariableList_Next(list)) texts += tnVariable_Value(v, nullptr);
  EXPECT_EQ(texts, "12");
  tnVariableList_Free(list);

  TnVariable* array = tnVariable_Allocate("", 0, nullptr, 0);
  // Only element 3 is set; asking for element 1 with 0 gives null, asking with 1 creates it, and
  // then two elements are in use.
  tnVariable_Set_Array_Element(3, structure, array);
  EXPECT_EQ(tnVariable_Array_Element(3, array, 0), structure);
  EXPECT_EQ(tnVariable_Array_Element(1, array, 0), nullptr);
  EXPECT_NE(tnVariable_Array_Element(1, array, 1), nullptr);
  EXPECT_EQ(tnVariable_ElementsUsed(array), 2);
  tnVariable_Free(structure);
  // The array still holds the structure after the test frees its own reference, and its value text
  // is "1,2".
  EXPECT_STREQ(tnVariable_Value(array, nullptr), "1,2");
  tnVariable_Free(array);
}

TEST(Host, ValueCopiesAndHandedOverBlocks) {
  BlockCount blocks;
  TnVariable* variable = tnVariable_Allocate("", 0, "2.5", -1);
  // "2.5" reads as the integer 2 and the double 2.5.
  EXPECT_EQ(tnVariable_Value_Integer(variable), 2);
  EXPECT_EQ(tnVariable_Value_Double(variable), 2.5);
  int32_t length = 0;
  // The copy is a separate host block that the caller frees with `tnProgram_Free`.
  char* copy = tnVariable_Value_NS(variable, &length);
  EXPECT_EQ(std::string(copy, size_t(length)), "2.5");
  EXPECT_EQ(blocks.Open(), 2);  // the variable and the copy
  tnProgram_Free(nullptr, copy);

  // A block without room for the NUL is taken over all the same.
  for (int32_t capacity : {4, 3}) {
    auto* block = static_cast<char*>(tnProgram_Allocate(nullptr, capacity));
    std::memcpy(block, "abc", 3);
    tnVariable_SetValue_Nocopy(variable, block, 3, capacity);
    EXPECT_STREQ(tnVariable_Value(variable, &length), "abc");
    EXPECT_EQ(length, 3);
  }
  // After both hand-overs the count is back to its value before the loop, so the hand-overs leave
  // no extra host block open.
  EXPECT_EQ(blocks.Open(), 1);
  tnVariable_Free(variable);
  EXPECT_EQ(blocks.Open(), 0);
}

// A variable stored in an array and never freed by the library outlives the array.
TEST(Host, ForgottenReferenceShowsAsOutstanding) {
  BlockCount blocks;
  for (bool forget : {false, true}) {
    TnVariable* array = tnVariable_Allocate("", 0, nullptr, 0);
    TnVariable* element = tnVariable_Allocate("", 0, "x", 1);
    tnVariable_Set_Array_Element(1, element, array);
    if (!forget) tnVariable_Free(element);
    tnVariable_Free(array);
    // Freeing the element after storing it leaves nothing open; skipping that leaves exactly one
    // block after the array is gone, which is then freed.
    EXPECT_EQ(blocks.Open(), forget ? 1 : 0);
    if (forget) tnVariable_Free(element);
  }
}

TEST(HostDeathTest, EntryNotOfferedStopsWithItsName) {
  // Calling an entry the host does not offer ends the process with the entry's name on stderr,
  // which the pattern matches.
  EXPECT_DEATH(tnNetwork_Close(nullptr), "tnNetwork_Close");
}

}  // namespace
