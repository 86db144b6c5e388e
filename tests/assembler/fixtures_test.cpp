// Hand-made assembly texts and the exact files they assemble to, kept as
// annotated hex beside them in fixtures/.
#include <gtest/gtest.h>

#include "tests/assembler/AssemblerHarness.h"
#include "tests/program/ProgramReader.h"

using namespace program;

namespace {

// Fixture files live in the source tree; each case reads its ".tna" input and its ".hex"
// expectation from here by the same base name.
const std::string fixtures = std::string(TARN_SOURCE_DIR) + "/tests/assembler/fixtures/";

class Fixture : public testing::TestWithParam<const char*> {};

TEST_P(Fixture, AssemblesToTheExpectedBytesAndReadsBack) {
  test::Harness harness;
  std::string name = GetParam();
  test::Assembled assembled = harness.Assemble(test::read_file(fixtures + name + ".tna"));
  // Stop the case on a nonzero result, since later steps would parse output that was never
  // produced, and print the assembler's messages to show why.
  ASSERT_EQ(assembled.result, 0) << assembled.messages;
  EXPECT_EQ(assembled.messages, "");
  // Both sides pass through to_hex so a mismatch prints as readable hex, and the annotated ".hex"
  // file is first turned into bytes so only the byte values are compared.
  EXPECT_EQ(test::to_hex(assembled.bytes), test::to_hex(test::from_hex(test::read_file(fixtures + name + ".hex"))));
  // The assembled bytes are opened as "read.tnc" in the harness's files, so the reader checks
  // exactly what the assembler emitted.
  test::CompiledFile compiled(harness.Files(), harness.Path("read.tnc"), assembled.bytes);
  ASSERT_TRUE(compiled.opened) << compiled.tagged.Error().CStr();
  test::Program program;
  EXPECT_TRUE(program.Read(compiled.tagged)) << program.failed;
}

// Each name picks a ".tna"/".hex" pair in the fixtures directory.
INSTANTIATE_TEST_SUITE_P(Assembler, Fixture,
                         testing::Values("empty", "globals_labels", "forward_call", "two_languages"));

TEST(AssemblerFixtures, TwoLanguagesKeepBothTexts) {
  test::Harness harness;
  test::Assembled assembled = harness.Assemble(test::read_file(fixtures + "two_languages.tna"));
  ASSERT_EQ(assembled.result, 0) << assembled.messages;
  test::CompiledFile compiled(harness.Files(), harness.Path("read.tnc"), assembled.bytes);
  test::Program program;
  ASSERT_TRUE(program.Read(compiled.tagged)) << program.failed;
  // The index that names.Add returns for "greeting" is the key this test uses for each language's
  // text.
  uint32_t greeting = uint32_t(program.names.Add("greeting"));
  // Each language must keep its own first literal, followed by a variable record whose text is
  // "name"; "EN-us" is looked up with its case as written.
  for (auto [language, first] : {std::pair{"de", "Hallo "}, std::pair{"EN-us", "Hello "}}) {
    const LocalizedIndexEntry* entry = program.languages.Lookup(uint32_t(program.names.Add(language)), greeting);
    ASSERT_NE(entry, nullptr) << language;
    const LocalizedTextRecord* record = program.texts.At(entry->firstRecord);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(program.Text(int32_t(record->id)), first);
    record = program.texts.At(record->next);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, uint32_t(Localized_Variable));
    EXPECT_EQ(program.Text(int32_t(record->id)), "name");
  }
}

TEST(AssemblerFixtures, SectionsComeInTheirOrder) {
  test::Harness harness;
  test::Assembled assembled = harness.Assemble(test::read_file(fixtures + "forward_call.tna"));
  ASSERT_EQ(assembled.result, 0) << assembled.messages;
  test::CompiledFile compiled(harness.Files(), harness.Path("read.tnc"), assembled.bytes);
  std::vector<uint32_t> expected;
  // Each four-character tag is read as a little-endian 32-bit value so it can be compared with
  // what Tags() returns.
  for (const char* tag : {"dict", "glbl", "syst", "func", "segs", "idnt", "locl", "locd"})
    expected.push_back(get_le32(reinterpret_cast<const uint8_t*>(tag)));
  EXPECT_EQ(compiled.Tags(), expected);
}

TEST(AssemblerFixtures, NineLanguagesWriteSeventeenSections) {
  std::string text = ".version\t1.8\n";
  for (int i = 0; i < 9; ++i) text += ".localized\t\"l" + std::to_string(i) + "\"\t\"n\"\t\"t\"\n";
  test::Harness harness;
  test::Assembled assembled = harness.Assemble(text);
  ASSERT_EQ(assembled.result, 0) << assembled.messages;
  test::CompiledFile compiled(harness.Files(), harness.Path("read.tnc"), assembled.bytes);
  std::vector<uint32_t> tags = compiled.Tags();
  ASSERT_EQ(tags.size(), 17u);
  // The nine language sections sit at positions 7 to 15, between seven leading sections and one
  // trailing one; the i-th carries i in its upper 16 bits, so i = 2 expects 0x2584C.
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(tags[7 + i], (i << 16) + 0x584C);
  test::Program program;
  EXPECT_TRUE(program.Read(compiled.tagged)) << program.failed;
}

TEST(AssemblerFixtures, OneLanguageKeepsAnOlderVersionUntagged) {
  test::Harness harness;
  test::Assembled assembled = harness.Assemble(".version\t1.7\n.localized\t\"en\"\t\"n\"\t\"t\"\n");
  ASSERT_EQ(assembled.result, 0) << assembled.messages;
  test::CompiledFile compiled(harness.Files(), harness.Path("read.tnc"), assembled.bytes);
  // Version 1.7 reads back with 1 in the upper half and 7 in the lower.
  EXPECT_EQ(compiled.tagged.Version(), 0x10007u);
  // With one language at this version, the eighth section's tag is zero.
  EXPECT_EQ(compiled.Tags()[7], 0u);
  test::Program program;
  EXPECT_TRUE(program.Read(compiled.tagged)) << program.failed;
}

}  // namespace
