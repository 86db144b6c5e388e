// The one section writer: the fixed order, with and without "idnt", and the
// version that several languages need.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/Dictionary.h"
#include "framework/Segment.h"
#include "framework/VariableHash.h"
#include "program/Function.h"
#include "program/IdentList.h"
#include "program/Localized.h"
#include "program/ProgramSections.h"
#include "tests/program/ProgramReader.h"
#include "tests/program/SectionFile.h"

namespace {

using program::ProgramStep;

// The same pieces a program file is read into, here to be written.
struct Pieces : test::Program {
  // With withIdents false the ident list is passed as null, so the writer leaves out the "idnt"
  // section.
  program::ProgramSections Sections(bool withIdents) {
    segments.CurrentSegment();
    return {&names,    globals.get(), system.get(), &functions, &segments, withIdents ? &idents : nullptr,
            &languages, &texts};
  }
};

// Takes the low byte first: byte i of the text is bits 8i to 8i+7 of the tag, so the four bytes
// come out in file order.
std::string tag_text(uint32_t tag) {
  std::string text(4, '\0');
  for (int i = 0; i < 4; ++i) text[size_t(i)] = char(tag >> (8 * i));
  return text;
}

// Writes the sections with the given number of languages, reopens the file and returns the
// directory's tags in their written order.
std::vector<std::string> written_tags(bool withIdents, int languages) {
  Pieces pieces;
  // The first language is "en" and every later one "de".
  for (int i = 0; i < languages; ++i) pieces.languages.Add(i ? "de" : "en", 2, "hi", 2, 0);
  test::SectionFile file;
  String error;
  // On failure the writer's error text is shown with the expectation.
  EXPECT_EQ(pieces.Sections(withIdents).Write(file.writer, &error), ProgramStep::Done) << error.CStr();
  // The writer is closed before the same path is opened for reading.
  file.writer.CloseFile();
  EXPECT_TRUE(file.reader.Open(file.path.c_str(), FileRead));
  std::vector<std::string> tags;
  for (uint32_t i = 0; i < file.reader.SectionCount(); ++i) tags.push_back(tag_text(file.reader.Directory()[i].tag));
  return tags;
}

TEST(ProgramSections, WritesEverySectionInTheFixedOrder) {
  EXPECT_EQ(written_tags(true, 0), (std::vector<std::string>{"dict", "glbl", "syst", "func", "segs", "idnt", "locl",
                                                             "locd"}));
}

TEST(ProgramSections, WithoutIdentsThereIsNoIdntSection) {
  EXPECT_EQ(written_tags(false, 0),
            (std::vector<std::string>{"dict", "glbl", "syst", "func", "segs", "locl", "locd"}));
}

TEST(ProgramSections, EachLanguageIndexFollowsTheLanguages) {
  std::vector<std::string> tags = written_tags(false, 2);
  // Two languages add one index section each between "locl" and "locd", so 7 + 2 = 9 tags.
  ASSERT_EQ(tags.size(), 9u);
  EXPECT_EQ(tags[5], "locl");
  EXPECT_EQ(tags[6], tag_text(program::language_index_tag(0)));
  EXPECT_EQ(tags[7], tag_text(program::language_index_tag(1)));
  EXPECT_EQ(tags[8], "locd");
}

TEST(ProgramSections, SeveralLanguagesRaiseTheFileVersion) {
  Pieces pieces;
  // Languages are added after the sections are built, so FileVersion sees the list as it stands at
  // each call.
  program::ProgramSections sections = pieces.Sections(true);
  EXPECT_EQ(sections.FileVersion(0x10001), 0x10001);
  pieces.languages.Add("en", 2, "a", 1, 0);
  EXPECT_EQ(sections.FileVersion(0x10001), 0x10001);
  pieces.languages.Add("de", 2, "a", 1, 0);
  // With two languages 0x10001 is raised to 0x10008, while 0x1000A, already higher, stays as it
  // is.
  EXPECT_EQ(sections.FileVersion(0x10001), 0x10008);
  EXPECT_EQ(sections.FileVersion(0x1000A), 0x1000A);
}

TEST(ProgramSections, AFailingStepIsNamedWithItsReason) {
  Pieces pieces;
  test::SectionFile file;
  file.writer.CloseFile();  // nothing can be written any more
  String error;
  // With the writer closed, the first step, Dictionary, is the one that fails, and its error is
  // the dictionary's own.
  EXPECT_EQ(pieces.Sections(true).Write(file.writer, &error), ProgramStep::Dictionary);
  EXPECT_STREQ(error.CStr(), pieces.names.Error().CStr());
}

}  // namespace
