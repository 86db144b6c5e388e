/*
 * Tests VariableHash, a table whose entries hold a name id from a shared Dictionary pool and may
 * also hold a Variable. Entries are hashed into buckets by name ignoring case and chained within
 * each bucket. The tests cover inserting and finding names, path lookup with ':' and '[n]' that
 * builds structures and arrays, and appending through SetPathValue. They also write and read the
 * table as a tagged-file section kept in memory and check that corrupt images are rejected.
 * Further tests cover parse_scope's prefixes, SystemVariableHash undoing changes on PopScope,
 * ReferenceVariableHash resolving its names in a target table, and UserVariableHash with a pool of
 * its own.
 */
#include "framework/VariableHash.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/Aggregate.h"
#include "framework/Dictionary.h"
#include "framework/TaggedFile.h"
#include "framework/Variable.h"
#include "memory_files.h"

namespace {

// The section tag under which every image here is written and read.
constexpr uint32_t glbl = section_tag("glbl");

// Both helpers print '<null>' for a missing variable, so a failed expectation still shows a value.
std::string name_of(Variable* variable) { return variable ? variable->Name().CStr() : "<null>"; }
std::string value_of(Variable* variable) { return variable ? variable->Value().CStr() : "<null>"; }

// The image as written into a section.
Bytes image_of(VariableHash& table) {
  MemoryFileManager files;
  TaggedFile file(&files);
  // Each step is checked, so a failed write shows up before the bytes are compared.
  EXPECT_TRUE(file.Create("out", nullptr, 0));
  EXPECT_TRUE(table.WriteSection(file, glbl));
  EXPECT_TRUE(file.Finish());
  Bytes& bytes = files.files["out"];
  // Copies the bytes from offset 32 up to the offset stored little-endian at byte 24 of the
  // written file.
  return Bytes(bytes.begin() + 32, bytes.begin() + get_le32(&bytes[24]));
}

struct ImageReader {
  MemoryFileManager files;
  // files is declared first, so it is built before file takes its address.
  TaggedFile file{&files};
  explicit ImageReader(const Bytes& image) {
    // tagged_image wraps the image as a glbl section in a file named 'in', which the constructor
    // then opens for reading.
    files.files["in"] = tagged_image({{"glbl", image}});
    EXPECT_TRUE(file.Open("in", FileRead));
  }
};

TEST(VariableHash, ChainsByLengthThenNameIgnoringCase) {
  Dictionary pool;
  VariableHash table(&pool, 0, 8);  // one bucket: every name in one chain
  // Length -1 makes InsertName measure each name, and the entries get indices 0 to 3 in this
  // order.
  for (const char* name : {"bb", "B", "a", "A"}) table.InsertName(name, -1);
  // The expected chain begins at entry 2 and runs 2, 3, 1, 0, that is a, A, B, bb. Shorter names
  // come first, then names by text ignoring case, and equal names stay in the order inserted.
  EXPECT_EQ(image_of(table), Image()
                                 .u16(1).u8(0).u32(4)
                                 .u16(0).u32(2)
                                 .u32(0).u32(0xFFFFFFFF)
                                 .u32(1).u32(0)
                                 .u32(2).u32(3)
                                 .u32(3).u32(1)
                                 .bytes);
  // A first argument of -1 searches by text; 'A' reaches a first, because the chain places a ahead
  // of A.
  EXPECT_EQ(table.FindIndex(-1, "A", 1, nullptr), 2);  // the first of equal names
  EXPECT_EQ(table.FindIndex(-1, "BB", 2, nullptr), 0);
  EXPECT_EQ(table.FindIndex(-1, "c", 1, nullptr), -1);
  // An empty name is never found.
  EXPECT_EQ(table.FindIndex(-1, "", 0, nullptr), -1);
}

TEST(VariableHash, NamesDifferingInCaseShareABucket) {
  Dictionary pool;
  VariableHash table(&pool, 12, 512);
  EXPECT_EQ(table.BucketOf("Ab", 2), table.BucketOf("aB", 2));
  EXPECT_EQ(table.InsertName("Ab", 2), 0);
  // Names equal ignoring case are not merged: aB gets its own index 1, while lookups return the
  // first, 0.
  EXPECT_EQ(table.InsertName("aB", 2), 1);
  VariableHashEntry* entry = nullptr;
  EXPECT_EQ(table.FindIndex(-1, "AB", 2, &entry), 0);
  EXPECT_EQ(entry, table.Entry(0));
  // Searching by the pool id that Add returns for 'ab', with null text and length -1, also finds
  // entry 0.
  EXPECT_EQ(table.FindIndex(pool.Add("ab"), nullptr, -1, nullptr), 0);

  table.InsertName("counter", -1);
  Variable* variable = nullptr;
  // With a last argument of 1, Find matches the declared name ignoring case and returns a variable
  // named as declared.
  ASSERT_TRUE(table.Find(&variable, "COUNTER", 7, 1));
  EXPECT_EQ(name_of(variable), "counter");
  Variable* untouched = variable;
  // A name never inserted gives false even with 1, and the out pointer keeps its old value.
  EXPECT_FALSE(table.Find(&untouched, "other", 5, 1));
  EXPECT_EQ(untouched, variable);
}

TEST(VariableHash, GrowsPast512Entries) {
  Dictionary pool;
  VariableHash table(&pool, 12, 512);
  // Indices follow insertion order past 512 entries, so growing the table renumbers nothing.
  for (int i = 0; i < 1100; ++i) EXPECT_EQ(table.InsertName(("v" + std::to_string(i)).c_str(), -1), i);
  for (int i = 0; i < 1100; i += 37)
    EXPECT_EQ(table.FindIndex(-1, ("V" + std::to_string(i)).c_str(), -1, nullptr), i);
  EXPECT_EQ(table.Count(), 1100);
}

TEST(VariableHash, LookupBuildsPaths) {
  Dictionary pool;
  VariableHash table(&pool, 12, 512);
  Variable* c = nullptr;
  // Each ':' names a structure member and '[n]' an array element. Missing levels are created, so a
  // becomes a structure, b an array and element 2 a structure holding c.
  ASSERT_TRUE(table.Lookup(&c, "a:b[2]:c", -1, 1));
  ASSERT_NE(c, nullptr);
  // A second argument of 0 only returns what exists; the path has already created a at entry 0.
  Variable* a = table.Index(0, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(name_of(a), "a");
  EXPECT_EQ(a->Shape(), VariableShape::Structure);
  Variable* b = a->Element(AggregateIndex("b", 1), 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Shape(), VariableShape::Array);
  Variable* two = b->Element(AggregateIndex(2), 0);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->Shape(), VariableShape::Structure);
  EXPECT_EQ(two->Element(AggregateIndex("c", 1), 0), c);
}

TEST(VariableHash, LookupIndexSyntax) {
  // Blanks inside the brackets are allowed, empty brackets mean 0, and an index too large for
  // int32 is held at INT32_MAX. A letter, text after ']', a missing ']' or a minus sign fails.
  struct Case {
    const char* path;
    bool ok;
    int32_t element;  // expected index, -1 for a failure
  } cases[] = {
      {"a[ 3 ]", true, 3}, {"a[]", true, 0}, {"a[12]", true, 12}, {"a[99999999999]", true, INT32_MAX},
      {"a[x]", false, -1}, {"a[1]b", false, -1}, {"a[1", false, -1}, {"a[-1]", false, -1},
  };
  for (auto& c : cases) {
    Dictionary pool;
    VariableHash table(&pool, 12, 512);
    // out starts as a non-null dummy, so the test sees a failure reset it to nullptr.
    Variable* out = reinterpret_cast<Variable*>(&table);
    EXPECT_EQ(table.Lookup(&out, c.path, -1, 1), c.ok) << c.path;
    if (!c.ok) {
      EXPECT_EQ(out, nullptr) << c.path;
      EXPECT_STREQ(table.Error().CStr(), "Array index must be positive integer") << c.path;
      continue;
    }
    Variable* a = table.Index(0, 0);
    ASSERT_NE(a, nullptr) << c.path;
    // Creating element n makes n the array's highest index.
    EXPECT_EQ(a->Array_Max(), c.element) << c.path;
    EXPECT_EQ(out, a->Element(AggregateIndex(c.element), 0)) << c.path;
  }
}

TEST(VariableHash, LookupWithoutCreate) {
  Dictionary pool;
  VariableHash table(&pool, 12, 512);
  table.InsertName("declared", -1);
  // With a last argument of 0, every path succeeds and yields nullptr, whether it is a declared
  // name without a variable, a path under it or an absent name.
  for (const char* path : {"declared", "declared:x[1]", "absent", "absent[2]"}) {
    Variable* out = reinterpret_cast<Variable*>(&table);
    EXPECT_TRUE(table.Lookup(&out, path, -1, 0)) << path;
    EXPECT_EQ(out, nullptr) << path;
  }
  // Nothing was added, and no variable was made for the declared name.
  EXPECT_EQ(table.Count(), 1);
  EXPECT_EQ(table.Index(0, 0), nullptr);
}

// Append stores at the element count plus one, not at the highest index plus one.
TEST(VariableHash, SetPathValueAppends) {
  Dictionary pool;
  VariableHash table(&pool, 12, 512);
  table.SetValue("s", 1, "x", 1);
  // s already holds x, so the append makes s an array with x at 1 and new at 2.
  table.SetPathValue("s", 1, "new", 3, 1);
  Variable* s = table.Index(0, 0);
  EXPECT_EQ(s->Shape(), VariableShape::Array);
  EXPECT_EQ(value_of(s->Element(AggregateIndex(1), 0)), "x");
  EXPECT_EQ(value_of(s->Element(AggregateIndex(2), 0)), "new");

  table.SetPathValue("e", 1, "only", 4, 1);  // a new, empty scalar just takes the text
  EXPECT_EQ(table.Index(1, 0)->Shape(), VariableShape::Scalar);
  EXPECT_EQ(value_of(table.Index(1, 0)), "only");

  table.SetPathValue("sparse[1]", -1, "a", 1, 0);
  // Elements 1 and 5 exist, so the append stores c at 2 + 1 = 3 and the highest index stays 5.
  table.SetPathValue("sparse[5]", -1, "b", 1, 0);
  table.SetPathValue("sparse", -1, "c", 1, 1);
  Variable* sparse = table.Index(2, 0);
  EXPECT_EQ(sparse->ElementsUsed(), 3);
  EXPECT_EQ(value_of(sparse->Element(AggregateIndex(3), 0)), "c");
  EXPECT_EQ(sparse->Array_Max(), 5);

  table.SetPathValue("st:m", -1, "m", 1, 0);
  // A structure with one member becomes an array whose only element is z, stored at 1 + 1 = 2.
  table.SetPathValue("st", -1, "z", 1, 1);
  Variable* st = table.Index(3, 0);
  EXPECT_EQ(st->Shape(), VariableShape::Array);
  EXPECT_EQ(st->ElementsUsed(), 1);
  EXPECT_EQ(value_of(st->Element(AggregateIndex(2), 0)), "z");

  // With append 0, the array is replaced by a scalar.
  table.SetPathValue("s", 1, "replaced", 8, 0);
  EXPECT_EQ(s->Shape(), VariableShape::Scalar);
  EXPECT_EQ(value_of(s), "replaced");
  // A path that fails to parse returns 0.
  EXPECT_EQ(table.SetPathValue("bad[x]", -1, "q", 1, 0), 0);
}

TEST(VariableHash, VariablesInEntries) {
  Dictionary pool;
  VariableHash table(&pool, 12, 512);
  table.InsertName("a", 1);
  auto* b = new Variable("b", 1);
  // InsertVariable uses the variable's own name, here adding b as entry 1.
  EXPECT_EQ(table.InsertVariable(b), 1);
  auto* a = new Variable("A", 1);
  table.SetVariable(a);  // takes the declared entry of "a"
  EXPECT_EQ(table.Index(0, 0), a);
  auto* replacement = new Variable("a", 1);
  // a is retained before it is replaced, so the test can see the table release its own hold.
  a->Retain();
  table.SetVariable(replacement);
  EXPECT_EQ(a->RefCount(), 1);  // the table let go of it
  a->Release();
  EXPECT_EQ(table.SetValue("c", 1, "3", 1), 1);
  EXPECT_EQ(table.Count(), 3);

  // ClearVariable finds c ignoring case, empties its value and returns true.
  EXPECT_TRUE(table.ClearVariable("C", 1));
  EXPECT_TRUE(table.Index(2, 0)->IsEmpty());
  table.InsertName("none", -1);
  // A declared name without a variable gives false, and so does an absent name.
  EXPECT_FALSE(table.ClearVariable("none", -1));
  EXPECT_FALSE(table.ClearVariable("absent", -1));

  VariableList list;
  // CollectVariables lists the variables in entry order, entries 0 and 1 first.
  table.CollectVariables(&list);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.First(), replacement);
  EXPECT_EQ(list.Next(), b);

  Variable target("t", 1);
  // Entry 1 becomes a Reference variable that keeps b's name and resolves to target.
  table.SetReference(1, &target);
  Variable* reference = table.Index(1, 0);
  EXPECT_EQ(reference->Kind(), VariableKind::Reference);
  EXPECT_EQ(name_of(reference), "b");
  EXPECT_EQ(reference->RealIdentity(), &target);
  // Passing the reference the entry already holds leaves the entry as it is.
  table.SetReference(1, reference);  // already held: unchanged
  EXPECT_EQ(table.Index(1, 0), reference);
  table.SetReference(9, &target);
  table.SetReference(-1, &target);
  list.Clear();
  table.ReleaseVariables();
  // Once the list is cleared and the table releases its variables, target is back to a count of 1.
  EXPECT_EQ(target.RefCount(), 1);
}

TEST(VariableHash, CopyKeepsNamesNotVariables) {
  Dictionary pool;
  VariableHash table(&pool, 8, 64);
  table.SetValue("x", 1, "1", 1);
  table.InsertName("y", 1);
  // The copy keeps names and buckets but no variables, so x has no variable there although the
  // original holds one.
  VariableHash copy(table);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.FindIndex(-1, "Y", 1, nullptr), 1);
  EXPECT_EQ(copy.Index(0, 0), nullptr);
  // Both tables write the same image, so the buckets and chains were copied exactly.
  EXPECT_EQ(image_of(copy), image_of(table));
}

TEST(VariableHash, ImageRoundTrip) {
  Dictionary pool;
  VariableHash table(&pool, 12, 512);
  for (const char* name : {"alpha", "Beta", "gamma", "ALPHA", "i", "j"}) table.InsertName(name, -1);
  table.SetValue("i", 1, "5", 1);
  Bytes image = image_of(table);
  // 7 bytes of header, then 6 bytes for each of the 5 buckets in use and 8 for each of the 6
  // entries.
  EXPECT_EQ(image.size(), 7u + 6 * 5 + 8 * 6);  // alpha and ALPHA share a bucket

  ImageReader r(image);
  VariableHash back(&pool, 4, 8);
  // The smaller table already holds old, and reading replaces its contents.
  back.SetValue("old", 3, "v", 1);
  ASSERT_TRUE(back.ReadSection(r.file, glbl)) << back.Error().CStr();
  EXPECT_EQ(back.Count(), 6);
  EXPECT_EQ(back.FindIndex(-1, "Alpha", 5, nullptr), 0);
  EXPECT_EQ(back.FindIndex(-1, "gamma", 5, nullptr), 2);
  EXPECT_EQ(back.FindIndex(-1, "old", 3, nullptr), -1);
  // Only names are stored, so i comes back without a variable.
  EXPECT_EQ(back.Index(4, 0), nullptr);
  EXPECT_EQ(image_of(back), image);
  // The next insert continues at 6, after the entries read.
  EXPECT_EQ(back.InsertName("k", 1), 6);  // grows from the read size
  EXPECT_EQ(back.FindIndex(-1, "K", 1, nullptr), 6);
}

TEST(VariableHash, BadImagesAreRejected) {
  const char* corrupt = "File is either corrupt or not a valid compiled Tarn Script file";
  const char* short_section = "Read past end of section boundary";
  // Each image breaks the layout in the way what names. A header or count that the section is too
  // short for gives the short-section error, and any other inconsistency gives the corrupt-file
  // error.
  struct Case {
    const char* what;
    Bytes image;
    const char* error;
  } cases[] = {
      {"short header", Image().u16(0).u8(0).bytes, short_section},
      {"too many bits", Image().u16(0).u8(17).u32(0).bytes, corrupt},
      {"more buckets than the bits allow", Image().u16(3).u8(1).u32(0).bytes, corrupt},
      {"count beyond the section", Image().u16(0).u8(4).u32(0x10000000).bytes, short_section},
      {"bucket number too large", Image().u16(1).u8(2).u32(1).u16(4).u32(0).u32(0).u32(0xFFFFFFFF).bytes, corrupt},
      {"first entry outside", Image().u16(1).u8(2).u32(1).u16(1).u32(1).u32(0).u32(0xFFFFFFFF).bytes, corrupt},
      {"bucket listed twice",
       Image().u16(2).u8(2).u32(2).u16(1).u32(0).u16(1).u32(1).u32(0).u32(0xFFFFFFFF).u32(0).u32(0xFFFFFFFF).bytes,
       corrupt},
      {"next outside", Image().u16(1).u8(2).u32(1).u16(1).u32(0).u32(0).u32(5).bytes, corrupt},
      {"chain loops", Image().u16(1).u8(2).u32(2).u16(1).u32(0).u32(0).u32(1).u32(0).u32(0).bytes, corrupt},
  };
  for (auto& c : cases) {
    Dictionary pool;
    // The pool holds n as id 0, so an entry left over from a bad image could make n findable.
    pool.Add("n");
    ImageReader r(c.image);
    VariableHash table(&pool, 12, 512);
    // before must be gone after the failed read.
    table.InsertName("before", -1);
    EXPECT_FALSE(table.ReadSection(r.file, glbl)) << c.what;
    EXPECT_STREQ(table.Error().CStr(), c.error) << c.what;
    // Still a usable, empty table.
    EXPECT_EQ(table.Count(), 0) << c.what;
    EXPECT_EQ(table.FindIndex(-1, "n", 1, nullptr), -1) << c.what;
    // After the failure the table still inserts and finds names from index 0.
    EXPECT_EQ(table.InsertName("n", 1), 0) << c.what;
    EXPECT_EQ(table.FindIndex(-1, "n", 1, nullptr), 0) << c.what;
  }
}

TEST(VariableHash, NameIdsOutsideThePoolReadAsEmptyNames) {
  Dictionary pool;
  // The single entry names pool id 77, which the empty pool lacks.
  ImageReader r(Image().u16(1).u8(0).u32(1).u16(0).u32(0).u32(77).u32(0xFFFFFFFF).bytes);
  VariableHash table(&pool, 0, 1);
  ASSERT_TRUE(table.ReadSection(r.file, glbl));
  EXPECT_EQ(table.FindIndex(-1, "x", 1, nullptr), -1);
  // A second argument of 1 makes a variable for the entry, and its name reads as empty.
  Variable* variable = table.Index(0, 1);
  EXPECT_EQ(name_of(variable), "");
}

TEST(ParseScope, Prefixes) {
  // Prefixes are matched ignoring case: the single letters l, g, s and d, or the words local,
  // global, system and database, each followed by a dot. Only the first prefix is taken, so s.x.y
  // names x.y, and a word before d or database becomes the alias. Anything else, including
  // locals., a bare l, and database. followed by a single character, leaves the text whole with no
  // scope.
  struct Case {
    const char* text;
    VariableScope scope;
    const char* name;
    const char* alias;
  } cases[] = {
      {"l.x", VariableScope::Local, "x", ""},
      {"L.x", VariableScope::Local, "x", ""},
      {"g.x", VariableScope::Global, "x", ""},
      {"s.x.y", VariableScope::System, "x.y", ""},
      {"d.x", VariableScope::Database, "x", ""},
      {"q.x", VariableScope::None, "q.x", ""},
      {"a.b", VariableScope::None, "a.b", ""},
      {"x.d.y", VariableScope::Database, "y", "x"},
      {"x.database.y", VariableScope::Database, "y", "x"},
      {"local.x", VariableScope::Local, "x", ""},
      {"GLOBAL.x", VariableScope::Global, "x", ""},
      {"System.x", VariableScope::System, "x", ""},
      {"db.d.x", VariableScope::Database, "x", "db"},
      {"db.D.x", VariableScope::Database, "x", "db"},
      {"db.database.x", VariableScope::Database, "x", "db"},
      {"database.xy", VariableScope::Database, "xy", ""},
      {"database.x", VariableScope::None, "database.x", ""},
      {"locals.x", VariableScope::None, "locals.x", ""},
      {"plain", VariableScope::None, "plain", ""},
      {"l", VariableScope::None, "l", ""},
      {"", VariableScope::None, "", ""},
  };
  for (auto& c : cases) {
    // The outputs start as null and -1, so every case must set them, an empty alias included.
    const char *name = nullptr, *alias = nullptr;
    int32_t nameLength = -1, aliasLength = -1;
    VariableScope scope = parse_scope(c.text, int32_t(std::strlen(c.text)), &name, &nameLength, &alias, &aliasLength);
    EXPECT_EQ(scope, c.scope) << c.text;
    EXPECT_EQ(std::string(name, size_t(nameLength)), c.name) << c.text;
    EXPECT_EQ(std::string(alias, size_t(aliasLength)), c.alias) << c.text;
  }
}

// Scoped and reference tables

TEST(SystemVariableHash, ScopesRestoreEntries) {
  Dictionary pool;
  SystemVariableHash table(&pool, 12, 512);
  auto* original = new Variable("v", 1);
  table.InsertVariable(original);
  // PushScope opens level 1.
  table.PushScope();
  EXPECT_EQ(table.ScopeLevel(), 1);
  auto* first = new Variable("v", 1);
  auto* second = new Variable("v", 1);
  first->Retain();
  second->Retain();
  EXPECT_EQ(table.InsertVariable(first), 0);  // a declared name keeps its entry
  EXPECT_EQ(table.InsertVariable(second), 0);
  // aux reads 1 inside the scope and 0 once it is closed.
  EXPECT_EQ(table.Entry(0)->aux, 1);
  EXPECT_EQ(table.InsertName("inner", -1), 1);
  Variable* made = nullptr;
  ASSERT_TRUE(table.Find(&made, "inner", -1, 1));
  // PopScope returns 1 when it closed a scope and 0 when none is open. Closing this one restores
  // original and releases first and second.
  EXPECT_EQ(table.PopScope(), 1);
  EXPECT_EQ(table.Index(0, 0), original);
  EXPECT_EQ(table.Entry(0)->aux, 0);
  // Both were retained above, so a count of 1 means the table let go of its hold.
  EXPECT_EQ(first->RefCount(), 1);
  EXPECT_EQ(second->RefCount(), 1);
  first->Release();
  second->Release();
  // inner keeps its entry after the pop, but without a variable.
  EXPECT_EQ(table.FindIndex(-1, "inner", -1, nullptr), 1);
  EXPECT_EQ(table.Index(1, 0), nullptr);
  EXPECT_EQ(table.PopScope(), 0);
}

TEST(SystemVariableHash, SetVariableAndReferenceAreUndone) {
  Dictionary pool;
  SystemVariableHash table(&pool, 12, 512);
  table.SetValue("v", 1, "old", 3);
  Variable* old = table.Index(0, 0);
  Variable target("t", 1);
  table.PushScope();
  table.SetVariable(new Variable("V", 1));
  // Entry 0 now refers to target, so the write below goes through to target's value.
  table.SetReference(0, &target);
  table.SetPathValue("v", 1, "x", 1, 1);  // never appends here
  EXPECT_EQ(value_of(&target), "x");
  table.PopScope();
  // PopScope puts back the original variable with its value and drops the table's hold on target.
  EXPECT_EQ(table.Index(0, 0), old);
  EXPECT_EQ(value_of(old), "old");
  EXPECT_EQ(target.RefCount(), 1);
}

TEST(SystemVariableHash, DestroyedWithOpenScopes) {
  Dictionary pool;
  auto* kept = new Variable("v", 1);
  kept->Retain();
  {
    SystemVariableHash table(&pool, 12, 512);
    table.InsertVariable(kept);
    table.PushScope();
    // Each open scope keeps the variable it replaced.
    table.InsertVariable(new Variable("v", 1));
    table.PushScope();
    table.SetVariable(new Variable("v", 1));
  }
  EXPECT_EQ(kept->RefCount(), 1);  // the saved variable was released too
  kept->Release();
}

TEST(ReferenceVariableHash, ResolvesNamesInTheTarget) {
  Dictionary pool, own;
  VariableHash globals(&pool, 12, 512);
  globals.SetValue("present", -1, "p", 1);
  globals.InsertName("other", -1);
  // refs keeps its names in own and resolves them in globals.
  ReferenceVariableHash refs(&own, &globals, 8, 64);
  VariableHash names(&own, 8, 64);
  for (const char* name : {"absent", "present"}) names.InsertName(name, -1);
  MemoryFileManager files;
  {
    TaggedFile file(&files);
    file.Create("out", nullptr, 0);
    names.WriteSection(file, glbl);
    file.Finish();
  }
  TaggedFile file(&files);
  ASSERT_TRUE(file.Open("out", FileRead));
  ASSERT_TRUE(refs.ReadSection(file, glbl));
  EXPECT_EQ(refs.Count(), 2);  // the target's
  EXPECT_EQ(value_of(refs.Index(1, 0)), "p");  // own entry 1 is "present"

  Variable* out = reinterpret_cast<Variable*>(&refs);
  // With 0, an absent name gives nullptr and adds nothing to globals.
  EXPECT_TRUE(refs.Find(&out, "absent", -1, 0));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(globals.Count(), 2);
  // With 1, the name is created in globals as entry 2 and cached in refs entry 0.
  EXPECT_TRUE(refs.Find(&out, "ABSENT", -1, 1));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(globals.Count(), 3);
  EXPECT_EQ(globals.Index(2, 0), out);
  EXPECT_EQ(refs.Index(0, 0), out);  // cached
  EXPECT_EQ(refs.Target(), &globals);

  // Names the reference table does not declare go straight to the target.
  EXPECT_TRUE(refs.Find(&out, "other", -1, 1));
  EXPECT_EQ(out, globals.Index(1, 0));
  // FindIndex answers with the target's index, and present is entry 0 of globals.
  EXPECT_EQ(refs.FindIndex(-1, "present", -1, nullptr), 0);
  // SetValue also writes into the target, adding fresh as index 3.
  refs.SetValue("fresh", -1, "f", 1);
  EXPECT_EQ(globals.FindIndex(-1, "fresh", -1, nullptr), 3);

  Variable target("t", 1);
  // Entry 0 of refs is absent, held in globals at index 2, so the reference is set there.
  refs.SetReference(0, &target);
  EXPECT_EQ(globals.Index(2, 0)->RealIdentity(), &target);
  EXPECT_FALSE(refs.Lookup(&out, "x[y]", -1, 1));
  // Lookup errors are reported by refs itself.
  EXPECT_STREQ(refs.Error().CStr(), "Array index must be positive integer");
  globals.ReleaseVariables();
}

TEST(UserVariableHash, OwnsItsPool) {
  UserVariableHash table;
  EXPECT_EQ(table.InsertName("x", 1), 0);
  EXPECT_EQ(table.SetValue("y", 1, "2", 1), 1);
  // Both names went into the table's own pool.
  EXPECT_EQ(table.GetDictionary()->Count(), 2);
  EXPECT_EQ(value_of(table.Index(1, 0)), "2");
}

}  // namespace
