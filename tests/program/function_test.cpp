// The function table: indexes, chains, lookups and the "func" section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/Dictionary.h"
#include "program/Function.h"
#include "tests/program/SectionFile.h"

using namespace program;

namespace {

// func_tag is the directory tag of the function table's section, used to open it and to find its
// offset.
constexpr uint32_t func_tag = section_tag("func");

// le32 writes v as 4 little-endian bytes; for example le32(4) is 04 00 00 00 and
// le32(uint32_t(-1)) is ff ff ff ff.
std::string le32(uint32_t v) {
  std::string bytes(4, '\0');
  put_le32(reinterpret_cast<uint8_t*>(bytes.data()), v);
  return bytes;
}

// Define and Declare draw from one index sequence in call order. Find's length argument limits the
// name, as Find("a", 1) shows, and -1 takes the whole string.
TEST(FunctionManager, IndexesFollowDefinitionOrder) {
  Dictionary names;
  FunctionManager functions(&names, 8);
  EXPECT_EQ(functions.Define(1, 0, "b", -1, 0)->index, 0);
  EXPECT_EQ(functions.Declare("a", -1, 0)->index, 1);
  EXPECT_EQ(functions.Define(2, 0, "ab", -1, 0x10)->index, 2);
  EXPECT_EQ(functions.Find("AB", -1), functions.At(2));
  EXPECT_EQ(functions.Find("a", 1), functions.At(1));
  EXPECT_EQ(functions.Find("abc", -1), nullptr);
  // Declare was passed flags 0, yet the stored flags read 0x01, and the segment is -1.
  EXPECT_EQ(functions.At(1)->flags, 0x01u);
  EXPECT_EQ(functions.At(1)->segment, -1);
}

TEST(FunctionManager, FindIgnoresCase) {
  Dictionary names;
  FunctionManager functions(&names, 8);
  Function* main = functions.Define(1, 0, "main", -1, 0);
  EXPECT_EQ(functions.Find("MAIN", -1), main);
  EXPECT_EQ(functions.Find("Main", 4), main);
}

TEST(FunctionManager, SharedBucketChainsShorterFirstThenByFoldedBytes) {
  Dictionary names;
  // With 0 hash bits, every name falls in one bucket, so the chain order alone decides the layout.
  FunctionManager functions(&names, 0);  // one bucket for all
  for (const char* name : {"bb", "B", "a", "A"}) functions.Declare(name, -1, 0);
  test::SectionFile file;
  ASSERT_TRUE(functions.Write(file.writer));
  file.writer.EndSection();
  ASSERT_TRUE(file.Reopen());
  std::string section = file.Section(func_tag);
  // Header, the one bucket with its head, then the chain links by index.
  std::string expected = std::string("\x01\x00\x00", 3) + le32(4) + std::string("\x00\x00", 2) + le32(2) +
                         le32(uint32_t(-1)) + le32(0) + le32(3) + le32(1);
  // Here is the trace. The bytes read: 1 row, 0 hash bits, count 4, then bucket 0 with head 2
  // ("a"). The links then follow: a → 3 ("A"), A → 1 ("B"), B → 0 ("bb"), and bb → -1. So shorter
  // names come first, then names ordered by their folded bytes, with equal folded names kept in
  // index order.
  EXPECT_EQ(test::to_hex(section.substr(0, expected.size())), test::to_hex(expected));
}

TEST(FunctionManager, EmptyTableWritesTheHeaderOnly) {
  Dictionary names;
  FunctionManager functions(&names, 8);
  test::SectionFile file;
  ASSERT_TRUE(functions.Write(file.writer));
  file.writer.EndSection();
  ASSERT_TRUE(file.Reopen());
  // The empty table writes 0 rows, 8 hash bits and count 0. That is the 7-byte header with no
  // bucket rows, although 8 bits were asked for.
  EXPECT_EQ(test::to_hex(file.Section(func_tag)), "00 00 08 00 00 00 00\n");
}

TEST(FunctionManager, RecordsParametersAndLocalsRoundTrip) {
  Dictionary names;
  FunctionManager functions(&names, 8);
  Function* ext = functions.Declare("print", -1, 0x10);
  ext->AddParameter(0, "text", -1);
  Function* body = functions.Define(1, 0, "main", -1, 0x06);
  // Parameters and locals share one numbering: "out" is 0, "tmp" is 1 and "late" is 2, so locals
  // count 3.
  EXPECT_EQ(body->AddParameter(1, "out", -1), 0);
  EXPECT_EQ(body->locals.InsertId(names.Add("tmp", -1)), 1);
  EXPECT_EQ(body->AddParameter(0, "late", -1), 2);
  test::SectionFile file;
  ASSERT_TRUE(functions.Write(file.writer));
  file.writer.EndSection();
  ASSERT_TRUE(file.Reopen());

  std::string section = file.Section(func_tag);
  // The external function's record follows the header, one bucket row per
  // function (both names hash apart or together) and two chain links.
  size_t records = 7 + 6 * size_t(uint8_t(section[0])) + 8;
  // The record shows the name id, a parameter count of 1, flags 0x11 (0x10 plus the declared bit
  // seen above) and two -1 fields.
  EXPECT_EQ(test::to_hex(section.substr(records, 20)),
            test::to_hex(le32(ext->nameId) + le32(1) + le32(0x11) + le32(uint32_t(-1)) + le32(uint32_t(-1))));

  // The reading table shares the same Dictionary, so the stored name ids resolve to the same
  // names.
  FunctionManager read(&names, 8);
  ASSERT_TRUE(read.Read(file.reader)) << read.Error().CStr();
  ASSERT_EQ(read.Count(), 2);
  Function* again = read.Find("MAIN", -1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->index, 1);
  EXPECT_EQ(again->flags, 0x06u);
  // Define's first two arguments, 1 and 0, come back as segment and codeOffset.
  EXPECT_EQ(again->segment, 1);
  EXPECT_EQ(again->codeOffset, 0);
  EXPECT_EQ(again->locals.Count(), 3);
  ASSERT_EQ(again->parameters.Count(), 2);
  FunctionParameter* out = again->parameters.First();
  EXPECT_STREQ(out->name.CStr(), "out");
  EXPECT_EQ(out->byReference, 1);
  EXPECT_EQ(again->parameters.Next()->localIndex, 2);
  EXPECT_EQ(read.Find("print", -1)->segment, -1);
}

TEST(FunctionManager, ImportCopiesWithPooledNamesAgain) {
  Dictionary names;
  FunctionManager builtins(&names, 8), program(&names, 8);
  Function* source = builtins.Declare("strlen", -1, 0);
  source->AddParameter(1, "s", -1);
  int32_t pooled = names.Count();
  Function* copy = program.Import(source);
  // The copy is the first function in its table, so it takes index 0 whatever its index was in the
  // source table.
  EXPECT_EQ(copy->index, 0);
  EXPECT_EQ(copy->nameId, source->nameId);
  EXPECT_EQ(copy->segment, -1);
  ASSERT_EQ(copy->parameters.Count(), 1);
  EXPECT_EQ(copy->parameters.First()->byReference, 1);
  EXPECT_EQ(names.Count(), pooled + 2);  // the name and the parameter once more
  EXPECT_EQ(program.Find("STRLEN", -1), copy);
}

TEST(FunctionManager, ManyFunctionsGrowTheTable) {
  Dictionary names;
  FunctionManager functions(&names, 8);
  // 300 functions are more than the 2^8 buckets, and every one must still be found, by its
  // upper-case name, at its definition index.
  for (int i = 0; i < 300; ++i) functions.Define(i + 1, 0, ("f" + std::to_string(i)).c_str(), -1, 0);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(functions.Find(("F" + std::to_string(i)).c_str(), -1)->index, i);
}

// The buckets and chains of a func section: the header, one row per used
// bucket and one link per function.
std::string chains_of(FunctionManager& functions) {
  test::SectionFile file;
  EXPECT_TRUE(functions.Write(file.writer));
  file.writer.EndSection();
  EXPECT_TRUE(file.Reopen());
  std::string section = file.Section(func_tag);
  // The row count is the section's first two bytes, low byte first. The records after the links
  // are cut off; for example, 1 row and 4 functions keep 7 + 6 + 16 = 29 bytes.
  size_t used = uint8_t(section[0]) | size_t(uint8_t(section[1])) << 8;
  return section.substr(0, 7 + 6 * used + 4 * size_t(functions.Count()));
}

TEST(FunctionManager, ChainsBuiltAtOnceEqualChainsLinkedOneByOne) {
  // Names that share buckets (3 bits), lengths, letters in both cases and
  // equal names: "first" is linked as a whole when written, "second" is read
  // back from it and takes the same names one by one.
  std::vector<std::string> names_in_order;
  for (int i = 0; i < 400; ++i) {
    // For example, i = 1 gives "B919", and i = 3 gives "D757" before the case flip below turns it
    // into "d757".
    std::string name = std::string(1, "aBcD_"[i % 5]) + std::to_string(i * 7919 % 1000);
    if (i % 3 == 0) name[0] = char(name[0] ^ 0x20);
    names_in_order.push_back(name);
  }
  names_in_order.push_back("a1");
  names_in_order.push_back("A1");
  Dictionary names;
  // 3 hash bits give 8 buckets for over 400 names, so chains are long.
  FunctionManager first(&names, 3);
  for (const std::string& name : names_in_order) first.Declare(name.c_str(), -1, 0);

  // The seed table, written and read back with one name, makes second start from a read table
  // before declaring the rest one at a time.
  FunctionManager seed(&names, 3);
  seed.Declare(names_in_order[0].c_str(), -1, 0);
  test::SectionFile file;
  ASSERT_TRUE(seed.Write(file.writer));
  file.writer.EndSection();
  ASSERT_TRUE(file.Reopen());
  FunctionManager second(&names, 3);
  ASSERT_TRUE(second.Read(file.reader)) << second.Error().CStr();
  for (size_t i = 1; i < names_in_order.size(); ++i) second.Declare(names_in_order[i].c_str(), -1, 0);

  // Byte-for-byte equal chains mean both ways of linking insert into the same order.
  EXPECT_EQ(test::to_hex(chains_of(first)), test::to_hex(chains_of(second)));
  // Equal names: the first declared is found, in either table.
  EXPECT_EQ(first.Find("a1", -1), first.Find("A1", -1));
  EXPECT_EQ(second.Find("A1", -1)->index, first.Find("a1", -1)->index);
}

// A func section with one function "f" and one parameter: offsets below
// are counted from the section start.
struct Corruption {
  const char* what;
  size_t offset;
  std::string bytes;
};

TEST(FunctionManager, ReadRejectsSectionsThatDoNotFit) {
  Dictionary names;
  FunctionManager functions(&names, 8);
  functions.Define(1, 0, "f", -1, 0)->AddParameter(0, "p", -1);
  test::SectionFile file;
  ASSERT_TRUE(functions.Write(file.writer));
  file.writer.EndSection();
  ASSERT_TRUE(file.Reopen());
  std::string good = file.Bytes();
  size_t start = file.OffsetOf(func_tag);
  {
    FunctionManager read(&names, 8);
    ASSERT_TRUE(read.Read(file.reader)) << read.Error().CStr();
  }
  const Corruption corruptions[] = {
      {"hash bits above 16", 2, "\x11"},
      {"more bucket rows than buckets", 0, "\xFF\xFF"},
      {"count beyond the section", 3, le32(0x7FFFFFFF)},
      {"count just beyond the section", 3, le32(3)},
      {"bucket number beyond the bits", 7, "\xFF\xFF"},
      {"bucket head beyond the count", 9, le32(1)},
      {"negative bucket head", 9, le32(uint32_t(-2))},
      {"chain link beyond the count", 13, le32(1)},
      {"chain link below -1", 13, le32(uint32_t(-5))},
      {"chain that never ends", 13, le32(0)},
      {"name id not pooled", 17, le32(999)},
      {"parameter count beyond the section", 21, le32(0x10000000)},
      {"parameter name not pooled", 37, le32(12345)},
  };
  for (const Corruption& c : corruptions) {
    std::string bad = good;
    // The patch lands at the func section's offset in the file plus the listed offset, over
    // exactly as many bytes as it carries.
    bad.replace(start + c.offset, c.bytes.size(), c.bytes);
    ASSERT_TRUE(file.Replace(bad));
    FunctionManager read(&names, 8);
    // Each corrupted file must fail to read and leave a non-empty error. The link 0 case points
    // function 0 at itself, so its chain never ends.
    EXPECT_FALSE(read.Read(file.reader)) << c.what;
    EXPECT_NE(read.Error().length, 0) << c.what;
    // The table stays usable after a failed read.
    read.Define(1, 0, "g", -1, 0);
    EXPECT_NE(read.Find("G", -1), nullptr) << c.what;
  }
}

}  // namespace
