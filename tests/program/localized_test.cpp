// Localized texts: splitting, indexes, languages, identification strings
// and their sections.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/Dictionary.h"
#include "framework/Hash.h"
#include "program/IdentList.h"
#include "program/Localized.h"
#include "tests/framework/file_application.h"
#include "tests/program/SectionFile.h"

using namespace program;

namespace {

// This gives the form in which round_trip_languages expects each language's own name to come back
// from its record.
std::string ascii_lower_string(const char* text) {
  std::string lower(text);
  for (char& c : lower) c = ascii_lower(c);
  return lower;
}

// The next identification text, or "<end>".
std::string next_ident(IdentList& idents) {
  int32_t length = 0;
  // Next returns null once the texts are used up, which is shown as "<end>".
  const char* text = idents.Next(&length);
  return text ? std::string(text, size_t(length)) : "<end>";
}

std::string pooled(const Dictionary& names, uint32_t id) {
  int32_t length = 0;
  const char* text = names.Get(int32_t(id), &length);
  return text ? std::string(text, size_t(length)) : "<none>";
}

// The pieces of a split text as "L:text" and "V:name", in order.
std::vector<std::string> pieces(const char* text, int32_t length = -1) {
  Dictionary names;
  LocalizedDictionary records;
  // A negative length falls back to strlen, and an explicit length lets a case carry an embedded
  // NUL.
  if (length < 0) length = int32_t(std::strlen(text));
  std::vector<std::string> out;
  // Split returns the first record or -1, and each record names the next one; a fresh Dictionary
  // per call keeps ids independent.
  for (int32_t i = records.Split(&names, text, length); i != -1; i = records.At(i)->next)
    out.push_back((records.At(i)->kind == Localized_Literal ? "L:" : "V:") + pooled(names, records.At(i)->id));
  return out;
}

TEST(LocalizedText, SplitsAtPercentPairs) {
  using V = std::vector<std::string>;
  EXPECT_EQ(pieces("Hello %name% world"), (V{"L:Hello ", "V:name", "L: world"}));
  // The cases show that "%%" yields one literal percent sign, that an empty text yields no
  // records, and that "%a%%b%" yields two variables with no empty literal between them.
  EXPECT_EQ(pieces("100%%"), (V{"L:100%"}));
  EXPECT_EQ(pieces(""), V{});
  EXPECT_EQ(pieces("%a%%b%"), (V{"V:a", "V:b"}));
  EXPECT_EQ(pieces("plain"), (V{"L:plain"}));
  // Text before the leftmost unpaired '%' is dropped.
  EXPECT_EQ(pieces("a%b"), (V{"L:b"}));
  // A NUL ends the search for '%': what precedes it is literal.
  EXPECT_EQ(pieces("x%\0%y%", 6), (V{"L:" + std::string("x%\0", 3), "V:y"}));
}

TEST(LocalizedIndex, EqualNamesKeepTheFirstEntry) {
  Dictionary names;
  LocalizedIndex index(&names, 0, 12, 128);
  // Add returns the new entry's number even for a name already present under another case. A name
  // id that is not pooled (999) is refused with -1.
  EXPECT_EQ(index.Add(uint32_t(names.Add("greeting")), 7), 0);
  EXPECT_EQ(index.Add(uint32_t(names.Add("GREETING")), 9), 1);
  EXPECT_EQ(index.Add(999, 1), -1);
  const LocalizedIndexEntry* found = index.Find(uint32_t(names.Add("Greeting")));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->firstRecord, 7);
  EXPECT_EQ(index.Find(uint32_t(names.Add("other"))), nullptr);
}

TEST(LocalizedLanguages, LanguageNamesIgnoreCase) {
  Dictionary names;
  LocalizedLanguages languages(&names, nullptr, 12, 8, nullptr);
  // Add's return value is the key's entry in that language's index. "EN-us" reuses the "en-US"
  // language, so the count stays 1.
  EXPECT_EQ(languages.Add("en-US", 5, "a", 1, 0), 0);
  EXPECT_EQ(languages.Add("EN-us", 5, "b", 1, 1), 1);
  EXPECT_EQ(languages.Count(), 1);
  for (int i = 0; i < 20; ++i) languages.Add(("l" + std::to_string(i)).c_str(), -1, "a", 1, i);
  EXPECT_EQ(languages.Count(), 21);
  // Lookup matches both the language and the key without regard to case, and returns entry 1 with
  // record 1.
  const LocalizedIndexEntry* b = languages.Lookup(uint32_t(names.Add("EN-US")), uint32_t(names.Add("B")));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->firstRecord, 1);
}

TEST(LocalizedLanguages, RunTimeLookupFallsBackToTheDefaultLanguage) {
  FileTestApplication application;
  Dictionary names;
  LocalizedLanguages languages(&names, &application, 12, 8, nullptr);
  languages.Add("de", 2, "yes", 3, 10);
  languages.Add("en-US", 5, "yes", 3, 20);
  languages.Add("en-US", 5, "no", 2, 21);
  uint32_t yes = uint32_t(names.Add("yes")), no = uint32_t(names.Add("no"));
  // A lookup without a language id takes the application's current language. If that language has
  // the key, it wins; otherwise en-US is used, and a key found nowhere gives null.
  EXPECT_EQ(languages.Lookup(yes)->firstRecord, 20);  // the current language starts as en-US
  application.SetLanguage("DE", 2);
  EXPECT_EQ(languages.Lookup(yes)->firstRecord, 10);
  EXPECT_EQ(languages.Lookup(no)->firstRecord, 21);  // not in German: the default
  application.SetLanguage("fr", 2);
  EXPECT_EQ(languages.Lookup(yes)->firstRecord, 20);
  EXPECT_EQ(languages.Lookup(uint32_t(names.Add("maybe"))), nullptr);
}

// Writes three languages at the version and reads them back.
void round_trip_languages(uint32_t version, std::vector<uint32_t> expectedTags) {
  Dictionary names;
  LocalizedLanguages languages(&names, nullptr, 12, 8, nullptr);
  LocalizedDictionary records;
  for (const char* language : {"en", "de", "fr"})
    languages.Add(language, -1, "hello", -1, records.Split(&names, language, int32_t(std::strlen(language))));
  test::SectionFile file(version);
  ASSERT_TRUE(languages.Write(file.writer));
  ASSERT_TRUE(records.Write(file.writer));
  ASSERT_TRUE(file.Reopen());
  std::vector<uint32_t> tags;
  for (uint32_t i = 0; i < file.reader.SectionCount(); ++i) tags.push_back(file.reader.Directory()[i].tag);
  EXPECT_EQ(tags, expectedTags);

  LocalizedLanguages read(&names, nullptr, 12, 8, nullptr);
  LocalizedDictionary readRecords;
  ASSERT_TRUE(read.Read(file.reader)) << read.Error().CStr();
  ASSERT_TRUE(readRecords.Read(file.reader));
  EXPECT_EQ(read.Count(), 3);
  uint32_t hello = uint32_t(names.Add("hello"));
  for (const char* language : {"EN", "De", "fr"}) {
    const LocalizedIndexEntry* entry = read.Lookup(uint32_t(names.Add(language)), hello);
    // Without tagged indexes every language reads the first language's index.
    bool tagged = expectedTags.size() == 5;
    ASSERT_NE(entry, nullptr) << language;
    EXPECT_EQ(pooled(names, readRecords.At(entry->firstRecord)->id), tagged ? ascii_lower_string(language) : "en");
  }
}

TEST(LocalizedLanguages, NewerVersionsTagOneIndexPerLanguage) {
  // In this layout, each index tag is 0x584C plus the language number times 0x10000.
  round_trip_languages(0x10008, {section_tag("locl"), 0x584C, 0x1584C, 0x2584C, section_tag("locd")});
}

TEST(LocalizedLanguages, OlderVersionsKeepOnlyTheFirstIndexUntagged) {
  // Only one untagged index section (tag 0) is written between locl and locd.
  round_trip_languages(0x10007, {section_tag("locl"), 0, section_tag("locd")});
}

TEST(LocalizedLanguages, IndexSectionLayout) {
  Dictionary names;
  uint32_t en = uint32_t(names.Add("en")), key = uint32_t(names.Add("k"));
  LocalizedLanguages languages(&names, nullptr, 12, 8, nullptr);
  ASSERT_EQ(languages.Add(en, key, 5), 0);
  test::SectionFile file(0x10008);
  ASSERT_TRUE(languages.Write(file.writer));
  ASSERT_TRUE(file.Reopen());
  // Each bucket number is the case-insensitive lookup2 hash masked to 12 bits, written low byte
  // first. The %02x fields assume that the ids are below 256.
  uint32_t enBucket = lookup2_hash_nocase("en", 2, 0) & 0xFFF, kBucket = lookup2_hash_nocase("k", 1, 0) & 0xFFF;
  char expectLocl[64], expectIndex[96];
  std::snprintf(expectLocl, sizeof expectLocl, "01 00 0c 01 00 00 00 %02x %02x 00 00 00 00 %02x 00 00 00 ff ff ff ff\n",
                enBucket & 0xFF, enBucket >> 8, en);
  EXPECT_EQ(test::to_hex(file.Section(section_tag("locl")), 0), expectLocl);
  std::snprintf(expectIndex, sizeof expectIndex,
                "01 00 0c 01 00 00 00 00 00 00 00 %02x %02x 00 00 00 00 %02x 00 00 00 ff ff ff ff 05 00 00 00\n",
                kBucket & 0xFF, kBucket >> 8, key);
  EXPECT_EQ(test::to_hex(file.Section(0x584C), 0), expectIndex);
}

TEST(IdentList, TextsEndWithNul) {
  IdentList idents;
  idents.Add("a", -1);
  // The length 2 stores "bc". Each stored text ends with a NUL in the section.
  idents.Add("bcd", 2);
  test::SectionFile file;
  ASSERT_TRUE(idents.Write(file.writer));
  ASSERT_TRUE(file.Reopen());
  EXPECT_EQ(test::to_hex(file.Section(section_tag("idnt"))), "61 00 62 63 00\n");
  IdentList read;
  ASSERT_TRUE(read.Read(file.reader));
  EXPECT_EQ(next_ident(read), "a");
  EXPECT_EQ(next_ident(read), "bc");
  EXPECT_EQ(next_ident(read), "<end>");
}

TEST(IdentList, LargeTextsGrowTheBuffer) {
  IdentList idents;
  std::string big(20000, 'x');
  idents.Add("a", 1);
  idents.Add(big.c_str(), int32_t(big.size()));
  // The length is "a" plus its NUL (2 bytes) and the big text plus its NUL (20001 bytes).
  EXPECT_EQ(idents.Length(), 2 + 20001);
  // This first call only skips "a".
  next_ident(idents);
  EXPECT_EQ(next_ident(idents), big);
}

TEST(IdentList, UnterminatedStoredTextEndsWithTheSection) {
  test::SectionFile file;
  file.writer.BeginSection(section_tag("idnt"));
  // The last text has no NUL, yet it is still returned, ending at the section's end.
  file.writer.WriteAll("ab\0cd", 5);
  file.writer.EndSection();
  ASSERT_TRUE(file.Reopen());
  IdentList read;
  ASSERT_TRUE(read.Read(file.reader));
  EXPECT_EQ(next_ident(read), "ab");
  EXPECT_EQ(next_ident(read), "cd");
  EXPECT_EQ(next_ident(read), "<end>");
}

struct Corruption {
  const char* what;
  uint32_t tag;
  size_t offset;
  std::string bytes;
};

std::string le32(uint32_t v) {
  std::string bytes(4, '\0');
  put_le32(reinterpret_cast<uint8_t*>(bytes.data()), v);
  return bytes;
}

TEST(LocalizedSections, ReadersRejectWhatTheSectionCannotHold) {
  Dictionary names;
  LocalizedLanguages languages(&names, nullptr, 12, 8, nullptr);
  LocalizedDictionary records;
  // "a%b%" splits into a literal and a variable, so locd holds two linked records.
  languages.Add("en", 2, "n", 1, records.Split(&names, "a%b%", 4));
  test::SectionFile file(0x10008);
  ASSERT_TRUE(languages.Write(file.writer));
  ASSERT_TRUE(records.Write(file.writer));
  ASSERT_TRUE(file.Reopen());
  std::string good = file.Bytes();
  const uint32_t locl = section_tag("locl"), locd = section_tag("locd"), lx = 0x584C;
  const Corruption corruptions[] = {
      {"locl hash bits", locl, 2, "\x11"},
      {"locl rows beyond the buckets", locl, 0, "\xFF\xFF"},
      {"locl count", locl, 3, le32(0x20000000)},
      {"locl bucket number", locl, 7, "\xFF\xFF"},
      {"locl bucket head", locl, 9, le32(1)},
      {"locl language link", locl, 17, le32(4)},
      {"locl chain that never ends", locl, 17, le32(0)},
      {"index hash bits", lx, 2, "\x20"},
      {"index count", lx, 3, le32(0x7FFFFFFF)},
      {"index bucket number", lx, 11, std::string("\x00\x10", 2)},
      {"index bucket head", lx, 13, le32(uint32_t(-3))},
      {"index entry link", lx, 21, le32(1)},
      {"index chain that never ends", lx, 21, le32(0)},
      {"locd count", locd, 0, le32(0x15555556)},
      {"locd record link", locd, 12, le32(9)},
  };
  for (const Corruption& c : corruptions) {
    std::string bad = good;
    bad.replace(file.OffsetOf(c.tag) + c.offset, c.bytes.size(), c.bytes);
    ASSERT_TRUE(file.Replace(bad));
    LocalizedLanguages readLanguages(&names, nullptr, 12, 8, nullptr);
    LocalizedDictionary readRecords;
    // Languages' indexes load on first use, so FindLanguage is what makes the index-section
    // corruptions surface. The whole chain must fail for every entry.
    bool ok = readLanguages.Read(file.reader) && readRecords.Read(file.reader) &&
              readLanguages.FindLanguage("en", 2) != nullptr;
    EXPECT_FALSE(ok) << c.what;
  }
}

}  // namespace
