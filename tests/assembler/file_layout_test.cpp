// Compiled files written by the real tnasm, compared byte for byte with
// images worked out by hand from the file layout: header and directory,
// section order, string pool offsets, hash images and their chains, code,
// functions, localized texts, identification strings and the file version.
//
// Bucket numbers in the images are lookup2 (seed 0) of the lower-cased name,
// masked to the table's bits; ReferenceBuckets checks each one used here
// against an implementation of the published hash kept in this file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "framework/platform/Win32FileManager.h"
#include "tests/assembler/AssemblerHarness.h"
#include "tests/program/ProgramReader.h"
#include "tests/support/RunProgram.h"

namespace {

const std::string tnasm = std::string(TARN_BIN_DIR) + "/tnasm";

// Bob Jenkins' lookup2, written from its published description.
void mix(uint32_t& a, uint32_t& b, uint32_t& c) {
  a -= b, a -= c, a ^= c >> 13;
  b -= c, b -= a, b ^= a << 8;
  c -= a, c -= b, c ^= b >> 13;
  a -= b, a -= c, a ^= c >> 12;
  b -= c, b -= a, b ^= a << 16;
  c -= a, c -= b, c ^= b >> 5;
  a -= b, a -= c, a ^= c >> 3;
  b -= c, b -= a, b ^= a << 10;
  c -= a, c -= b, c ^= b >> 15;
}

uint32_t reference_lookup2(const std::string& key, uint32_t seed) {
  auto* k = reinterpret_cast<const unsigned char*>(key.data());
  auto word = [](const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  };
  uint32_t length = uint32_t(key.size()), left = length, a = 0x9e3779b9, b = a, c = seed;
  for (; left >= 12; k += 12, left -= 12) {
    a += word(k), b += word(k + 4), c += word(k + 8);
    mix(a, b, c);
  }
  c += length;
  const int shifts[11] = {0, 8, 16, 24, 0, 8, 16, 24, 8, 16, 24};  // byte 8 leaves c's low byte to the length
  uint32_t* lanes[11] = {&a, &a, &a, &a, &b, &b, &b, &b, &c, &c, &c};
  for (uint32_t i = 0; i < left; ++i) *lanes[i] += uint32_t(k[i]) << shifts[i];
  mix(a, b, c);
  return c;
}

uint32_t reference_bucket(std::string name, int bits) {
  for (char& ch : name)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return reference_lookup2(name, 0) & ((1u << bits) - 1);
}

TEST(HashReference, BucketsOfTheNamesUsedHere) {
  const struct {
    const char* name;
    int bits;
    uint32_t bucket;
  } cases[] = {
      // 12 bits: global, system, language and localized-name tables.
      {"cv", 12, 0x5f6}, {"LX", 12, 0x5f6}, {"lx", 12, 0x5f6}, {"\xe9" "cb", 12, 0x5f6}, {"bez", 12, 0x5f6},
      {"irm", 12, 0x5f6}, {"hq", 12, 0x000}, {"en", 12, 0xa8e}, {"EN", 12, 0xa8e}, {"fr", 12, 0x58c},
      {"counter", 12, 0xe80}, {"SERVER_NAME", 12, 0x624}, {"en-US", 12, 0x0de}, {"de", 12, 0x94a},
      {"greeting", 12, 0x45d}, {"price", 12, 0x66b},
      // 8 bits: the function table and function locals.
      {"Yy", 8, 0x89}, {"cdz", 8, 0x89}, {"j", 8, 0x89}, {"co", 8, 0x89}, {"ak", 8, 0x00}, {"a", 8, 0x18},
      {"b", 8, 0x97}, {"v", 8, 0xd9}, {"w", 8, 0x77}, {"double", 8, 0x32}, {"strlen", 8, 0xf2}, {"n", 8, 0x7a},
      {"result", 8, 0x51}, {"text", 8, 0x6e}, {"n", 12, 0x17a},
  };
  for (const auto& c : cases) EXPECT_EQ(reference_bucket(c.name, c.bits), c.bucket) << c.name;
}

std::string le32(uint32_t v) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char(v >> (8 * i));
  return bytes;
}

uint32_t get32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
  return v;
}

uint32_t tag(const char (&name)[5]) { return get32(std::string(name, 4), 0); }

// A whole compiled file: the 32-byte header, the sections back to back from
// offset 32, then one {tag, offset, length} row per section.
std::string file_image(uint32_t version, const std::vector<std::pair<uint32_t, std::string>>& sections) {
  std::string body, directory;
  uint32_t offset = 32;
  for (const auto& [sectionTag, hex] : sections) {
    std::string bytes = test::from_hex(hex);
    directory += le32(sectionTag) + le32(offset) + le32(uint32_t(bytes.size()));
    body += bytes;
    offset += uint32_t(bytes.size());
  }
  return "Tarn" + le32(version) + std::string(16, '\0') + le32(offset) + le32(uint32_t(sections.size())) + body +
         directory;
}

// Sections of a program that has none of its own.
const char* const no_globals = "00 00 0c 00 00 00 00";
const char* const no_functions = "00 00 08 00 00 00 00";
const char* const no_languages = "00 00 0c 00 00 00 00";
const char* const no_texts = "00 00 00 00";
const char* const top_level_only = "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

class FileLayout : public testing::Test {
protected:
  void SetUp() override { directory = test::temporary_directory(); }
  void TearDown() override {
    std::string command = "rm -rf '" + directory + "'";
    if (std::system(command.c_str())) {
    }
  }

  // The file that tnasm writes for the text; empty when it fails.
  std::string Assemble(const std::string& text) {
    std::string input = directory + "/in.tna", output = directory + "/out.tnc";
    test::write_file(input, text);
    std::remove(output.c_str());
    test::Outcome outcome = test::run_program(tnasm, {"tnasm", "-o", output, input});
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(outcome.output, "");
    return outcome.status == 0 ? test::read_file(output) : std::string();
  }

  // The framework's and the assembler's readers take the file section by section.
  void ExpectReadsBack(const std::string& file) {
    std::string path = directory + "/read.tnc";
    test::write_file(path, file);
    Win32FileManager files(nullptr);
    TaggedFile tagged(&files);
    ASSERT_TRUE(tagged.Open(path.c_str(), FileRead)) << tagged.Error().CStr();
    test::Program program;
    EXPECT_TRUE(program.Read(tagged)) << program.failed;
  }

  // The directory's tags, read from the file's own header and rows.
  static std::vector<uint32_t> Tags(const std::string& file) {
    std::vector<uint32_t> tags;
    if (file.size() < 32) return tags;
    uint32_t at = get32(file, 24), count = get32(file, 28);
    for (uint32_t i = 0; i < count && at + 12 * (i + 1) <= file.size(); ++i) tags.push_back(get32(file, at + 12 * i));
    return tags;
  }

  static std::string Section(const std::string& file, uint32_t wanted) {
    if (file.size() < 32) return "<no file>";
    uint32_t at = get32(file, 24), count = get32(file, 28);
    for (uint32_t i = 0; i < count && at + 12 * (i + 1) <= file.size(); ++i)
      if (get32(file, at + 12 * i) == wanted) return file.substr(get32(file, at + 12 * i + 4), get32(file, at + 12 * i + 8));
    return "<missing>";
  }

  // The bytes of one code segment, from the "segs" directory.
  static std::string Code(const std::string& file, uint32_t segment) {
    std::string segs = Section(file, tag("segs"));
    if (segs.size() < 8 || segment >= get32(segs, 0)) return "<none>";
    size_t data = 8 + 8 * size_t(get32(segs, 0));
    return segs.substr(data + get32(segs, 8 + 8 * segment), get32(segs, 12 + 8 * segment));
  }

  std::string directory;
};

TEST_F(FileLayout, EmptyInputIsTheBareProgram) {
  std::string expected = test::from_hex(
      "54 61 72 6e  01 00 01 00"                          // "Tarn", version 1.1
      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"   // signature
      "5c 00 00 00  08 00 00 00"                          // directory at 92, 8 rows
      "00 00 00 00 00 00 00 00 00 00 00 00"               // dict: no texts, no bytes, flags 0
      "00 00 0c 00 00 00 00"                              // glbl: 12 bits, empty
      "00 00 0c 00 00 00 00"                              // syst
      "00 00 08 00 00 00 00"                              // func: 8 bits, no function
      "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"   // segs: one empty segment, current 0
      "00 00 0c 00 00 00 00"                              // locl: no language (idnt is empty)
      "00 00 00 00"                                       // locd: no record
      "64 69 63 74 20 00 00 00 0c 00 00 00"               // dict at 32, 12 bytes
      "67 6c 62 6c 2c 00 00 00 07 00 00 00"               // glbl at 44
      "73 79 73 74 33 00 00 00 07 00 00 00"               // syst at 51
      "66 75 6e 63 3a 00 00 00 07 00 00 00"               // func at 58
      "73 65 67 73 41 00 00 00 10 00 00 00"               // segs at 65
      "69 64 6e 74 51 00 00 00 00 00 00 00"               // idnt at 81, empty
      "6c 6f 63 6c 51 00 00 00 07 00 00 00"               // locl at 81
      "6c 6f 63 64 58 00 00 00 04 00 00 00");             // locd at 88
  EXPECT_EQ(test::to_hex(Assemble("")), test::to_hex(expected));
}

TEST_F(FileLayout, VariableTablesChainByLengthThenCaselessOrder) {
  // Bucket 0x5f6 holds cv, LX, \e9cb, bez and irm; hq lies in bucket 0.
  // Chains: shorter names first; equal lengths by compare_nocase, whose
  // bytes are signed, so 0xe9 sorts before every letter and cv before LX.
  std::string file = Assemble(
      ".global\tg0\t\"irm\"\n"
      ".global\tg1\t\"LX\"\n"
      ".global\tg2\t\"\\e9cb\"\n"
      ".local\tg3\t\"cv\"\n"  // a top-level .local is a global
      ".global\tg4\t\"bez\"\n"
      ".global\tg5\t\"hq\"\n"
      ".system\ts0\t\"lx\"\n"
      "\tpushg\tg2\n"
      "\tpushg\tg3\n"
      "\tpushs\ts0\n");
  std::string expected = file_image(
      0x10001,
      {{tag("dict"),
        "07 00 00 00 11 00 00 00 00 00 00 00"  // 7 texts, 17 bytes, flags 0
        "00 00 00 00 03 00 00 00"              // 0 irm
        "03 00 00 00 02 00 00 00"              // 1 LX
        "05 00 00 00 03 00 00 00"              // 2 \e9cb
        "08 00 00 00 02 00 00 00"              // 3 cv
        "0a 00 00 00 03 00 00 00"              // 4 bez
        "0d 00 00 00 02 00 00 00"              // 5 hq
        "0f 00 00 00 02 00 00 00"              // 6 lx: the pool compares case
        "69 72 6d 4c 58 e9 63 62 63 76 62 65 7a 68 71 6c 78"},
       {tag("glbl"),
        "02 00 0c 06 00 00 00"                  // 2 used buckets, 12 bits, 6 entries
        "00 00 05 00 00 00"                     // bucket 0x000: hq
        "f6 05 03 00 00 00"                     // bucket 0x5f6: cv
        "00 00 00 00 ff ff ff ff"               // 0 irm, end
        "01 00 00 00 02 00 00 00"               // 1 LX -> \e9cb
        "02 00 00 00 04 00 00 00"               // 2 \e9cb -> bez
        "03 00 00 00 01 00 00 00"               // 3 cv -> LX
        "04 00 00 00 00 00 00 00"               // 4 bez -> irm
        "05 00 00 00 ff ff ff ff"},             // 5 hq, end
       {tag("syst"), "01 00 0c 01 00 00 00  f6 05 00 00 00 00  06 00 00 00 ff ff ff ff"},
       {tag("func"), no_functions},
       {tag("segs"),
        "01 00 00 00 00 00 00 00  00 00 00 00 12 00 00 00"
        "05 40 02 00 00 00"                     // pushg entry 2
        "05 40 03 00 00 00"                     // pushg entry 3
        "04 40 00 00 00 00"},                   // pushs entry 0
       {tag("idnt"), ""},
       {tag("locl"), no_languages},
       {tag("locd"), no_texts}});
  EXPECT_EQ(test::to_hex(file), test::to_hex(expected));
  ExpectReadsBack(file);
}

TEST_F(FileLayout, FunctionsWithParametersLocalsAndCalls) {
  // Yy, cdz, j and co share bucket 0x89 (8 bits), ak is in bucket 0.
  std::string file = Assemble(
      ".function\tYy\texternal\n"
      ".parameter\tp\t\"a\"\treference\n"
      ".parameter\tq\t\"b\"\tvalue\n"
      ".endfunction\n"
      ".function\tcdz\texternal\n"
      ".endfunction\n"
      ".function\tj\tcompresswhitespace\terroroutputleveloff\n"
      ".local\tl0\t\"v\"\n"
      ".parameter\tp0\t\"w\"\n"  // a parameter takes the next local index
      "\tpushl\tp0\n"
      "\tpushl\tl0\n"
      "\tcall\tak\n"
      "\tcall\tYy\n"
      ".endfunction\n"
      ".function\tco\texternal\n"
      ".endfunction\n"
      ".function\tak\tstdoutinherit\n"
      "\tcall\tj\n"
      ".endfunction\n"
      "\tcall\tak\n");
  std::string expected = file_image(
      0x10001,
      {{tag("dict"),
        "09 00 00 00 0e 00 00 00 00 00 00 00"
        "00 00 00 00 02 00 00 00"  // 0 Yy
        "02 00 00 00 01 00 00 00"  // 1 a
        "03 00 00 00 01 00 00 00"  // 2 b
        "04 00 00 00 03 00 00 00"  // 3 cdz
        "07 00 00 00 01 00 00 00"  // 4 j
        "08 00 00 00 01 00 00 00"  // 5 v
        "09 00 00 00 01 00 00 00"  // 6 w
        "0a 00 00 00 02 00 00 00"  // 7 co
        "0c 00 00 00 02 00 00 00"  // 8 ak
        "59 79 61 62 63 64 7a 6a 76 77 63 6f 61 6b"},
       {tag("glbl"), no_globals},
       {tag("syst"), no_globals},
       {tag("func"),
        "02 00 08 05 00 00 00"                            // 2 used buckets, 8 bits, 5 functions
        "00 00 04 00 00 00"                               // bucket 0x00: ak
        "89 00 02 00 00 00"                               // bucket 0x89: j -> co -> Yy -> cdz
        "01 00 00 00 ff ff ff ff 03 00 00 00 00 00 00 00 ff ff ff ff"
        // Yy: name 0, 2 parameters, external, no segment, no offset
        "00 00 00 00 02 00 00 00 01 00 00 00 ff ff ff ff ff ff ff ff"
        "01 00 00 00 01 00 00 00 00 00 00 00"             // a by reference, local 0
        "02 00 00 00 00 00 00 00 01 00 00 00"             // b by value, local 1
        "02 00 08 02 00 00 00 18 00 00 00 00 00 97 00 01 00 00 00"
        "01 00 00 00 ff ff ff ff 02 00 00 00 ff ff ff ff"
        // cdz: no parameters, empty locals
        "03 00 00 00 00 00 00 00 01 00 00 00 ff ff ff ff ff ff ff ff"
        "00 00 08 00 00 00 00"
        // j: 1 parameter, flags 0x0a, segment 1 at offset 0
        "04 00 00 00 01 00 00 00 0a 00 00 00 01 00 00 00 00 00 00 00"
        "06 00 00 00 00 00 00 00 01 00 00 00"             // w by value, local 1
        "02 00 08 02 00 00 00 77 00 01 00 00 00 d9 00 00 00 00 00"
        "05 00 00 00 ff ff ff ff 06 00 00 00 ff ff ff ff"
        // co
        "07 00 00 00 00 00 00 00 01 00 00 00 ff ff ff ff ff ff ff ff"
        "00 00 08 00 00 00 00"
        // ak: flags 0x10, segment 2
        "08 00 00 00 00 00 00 00 10 00 00 00 02 00 00 00 00 00 00 00"
        "00 00 08 00 00 00 00"},
       {tag("segs"),
        "03 00 00 00 00 00 00 00"                         // 3 segments, current 0
        "00 00 00 00 06 00 00 00 06 00 00 00 1a 00 00 00 20 00 00 00 08 00 00 00"
        "3d 40 04 00 00 00"                               // top level: call ak
        "06 40 01 00 00 00 06 40 00 00 00 00"             // j: pushl w, pushl v
        "3d 40 04 00 00 00 3d 40 00 00 00 00 3c 00"       // call ak, call Yy, retn
        "3d 40 02 00 00 00 3c 00"},                       // ak: call j, retn
       {tag("idnt"), ""},
       {tag("locl"), no_languages},
       {tag("locd"), no_texts}});
  EXPECT_EQ(test::to_hex(file), test::to_hex(expected));
  ExpectReadsBack(file);
}

TEST_F(FileLayout, TwoLanguagesWithSharedBucketsAndRepeatedNames) {
  // Names cv, LX, lx and bez share bucket 0x5f6 (12 bits); LX and lx are one
  // name, kept in declaration order. en and EN are one language.
  std::string file = Assemble(
      ".localized\t\"en\"\t\"LX\"\t\"x%v%y\"\n"
      ".localized\t\"EN\"\t\"cv\"\t\"\"\n"
      ".localized\t\"fr\"\t\"bez\"\t\"50%%\"\n"
      ".localized\t\"en\"\t\"lx\"\t\"%a%b\"\n"
      ".localized\t\"en\"\t\"bez\"\t\"z%q\"\n"  // the unpaired '%' drops z
      ".ident\t\"a\"\n.ident\t\"bc\"\n"
      ".disable_logging\n");
  // Two languages raise the version to the first one with an index per language.
  std::string expected = file_image(
      0x10008,
      {{tag("dict"),
        "11 00 00 00 17 00 00 00 01 00 00 00"  // 17 texts, 23 bytes, logging disabled
        "00 00 00 00 01 00 00 00"              // 0 y (pieces are pooled from the end)
        "01 00 00 00 01 00 00 00"              // 1 v
        "02 00 00 00 01 00 00 00"              // 2 x
        "03 00 00 00 02 00 00 00"              // 3 en
        "05 00 00 00 02 00 00 00"              // 4 LX
        "07 00 00 00 02 00 00 00"              // 5 EN
        "09 00 00 00 02 00 00 00"              // 6 cv
        "0b 00 00 00 03 00 00 00"              // 7 50%
        "0e 00 00 00 02 00 00 00"              // 8 fr
        "10 00 00 00 03 00 00 00"              // 9 bez
        "10 00 00 00 01 00 00 00"              // 10 b, inside bez
        "13 00 00 00 01 00 00 00"              // 11 a
        "03 00 00 00 02 00 00 00"              // 12 en
        "14 00 00 00 02 00 00 00"              // 13 lx
        "16 00 00 00 01 00 00 00"              // 14 q
        "03 00 00 00 02 00 00 00"              // 15 en
        "10 00 00 00 03 00 00 00"              // 16 bez
        "79 76 78 65 6e 4c 58 45 4e 63 76 35 30 25 66 72 62 65 7a 61 6c 78 71"},
       {tag("glbl"), no_globals},
       {tag("syst"), no_globals},
       {tag("func"), no_functions},
       {tag("segs"), top_level_only},
       {tag("idnt"), "61 00 62 63 00"},
       {tag("locl"),
        "02 00 0c 02 00 00 00"
        "8c 05 01 00 00 00"                                // bucket 0x58c: fr
        "8e 0a 00 00 00 00"                                // bucket 0xa8e: en
        "03 00 00 00 ff ff ff ff 08 00 00 00 ff ff ff ff"},
       {0x0000584C,                                         // "LX", language 0: en
        "01 00 0c 04 00 00 00 00 00 00 00"                  // header with 4 reserved bytes
        "f6 05 01 00 00 00"                                 // cv -> LX -> lx -> bez
        "04 00 00 00 02 00 00 00 02 00 00 00"               // LX, first record 2
        "06 00 00 00 00 00 00 00 ff ff ff ff"               // cv, empty text
        "0d 00 00 00 03 00 00 00 05 00 00 00"               // lx, record 5
        "10 00 00 00 ff ff ff ff 06 00 00 00"},             // bez, record 6
       {0x0001584C,                                         // language 1: fr
        "01 00 0c 01 00 00 00 00 00 00 00  f6 05 00 00 00 00  09 00 00 00 ff ff ff ff 03 00 00 00"},
       {tag("locd"),
        "07 00 00 00"
        "01 00 00 00 00 00 00 00 ff ff ff ff"   // 0 literal y
        "00 00 00 00 01 00 00 00 00 00 00 00"   // 1 variable v -> 0
        "01 00 00 00 02 00 00 00 01 00 00 00"   // 2 literal x -> 1
        "01 00 00 00 07 00 00 00 ff ff ff ff"   // 3 literal 50%
        "01 00 00 00 0a 00 00 00 ff ff ff ff"   // 4 literal b
        "00 00 00 00 0b 00 00 00 04 00 00 00"   // 5 variable a -> 4
        "01 00 00 00 0e 00 00 00 ff ff ff ff"}}); // 6 literal q
  EXPECT_EQ(test::to_hex(file), test::to_hex(expected));
  ExpectReadsBack(file);
}

TEST_F(FileLayout, VersionAndLanguageIndexSections) {
  const uint32_t locl = tag("locl"), locd = tag("locd"), lx0 = 0x584C, lx1 = 0x1584C;
  const std::string one = ".localized\t\"en\"\t\"n\"\t\"t\"\n", two = one + ".localized\t\"de\"\t\"n\"\t\"t\"\n";
  const struct {
    std::string text;
    uint32_t version;
    std::vector<uint32_t> afterSegments;  // the tags after "segs" and "idnt"
  } cases[] = {
      {"", 0x10001, {locl, locd}},
      {".version\t0.5\n", 0x10001, {locl, locd}},
      {".version\t1.10\n", 0x1000A, {locl, locd}},
      {".version\t4.11\n.version\t5.7\n.version\t2.3\n", 0x50007, {locl, locd}},
      {one, 0x10001, {locl, 0, locd}},
      {".version\t1.7\n" + one, 0x10007, {locl, 0, locd}},
      {".version\t1.8\n" + one, 0x10008, {locl, lx0, locd}},
      {two, 0x10008, {locl, lx0, lx1, locd}},
      {".version\t1.7\n" + two, 0x10008, {locl, lx0, lx1, locd}},
      {".version\t1.9\n" + two, 0x10009, {locl, lx0, lx1, locd}},
      {".version\t2.0\n" + two, 0x20000, {locl, lx0, lx1, locd}},
  };
  for (const auto& c : cases) {
    std::string file = Assemble(c.text);
    ASSERT_GE(file.size(), 32u) << c.text;
    EXPECT_EQ(get32(file, 4), c.version) << c.text;
    std::vector<uint32_t> expected = {tag("dict"), tag("glbl"), tag("syst"), tag("func"), tag("segs"), tag("idnt")};
    expected.insert(expected.end(), c.afterSegments.begin(), c.afterSegments.end());
    EXPECT_EQ(Tags(file), expected) << c.text;
  }
  // An untagged index is the first language's, laid out like a tagged one.
  std::string file = Assemble(one);
  EXPECT_EQ(test::to_hex(Section(file, 0), 0),
            test::to_hex(test::from_hex("01 00 0c 01 00 00 00 00 00 00 00  7a 01 00 00 00 00"
                                        "02 00 00 00 ff ff ff ff 00 00 00 00"),
                         0));
}

TEST_F(FileLayout, OperandsOfEveryKind) {
  const char* declarations =
      ".string\ts0\t\"t0\"\n.string\ts1\t\"t1\"\n"
      ".system\tsy0\t\"S0\"\n.system\tsy1\t\"S1\"\n"
      ".global\tg0\t\"G0\"\n.global\tg1\t\"G1\"\n";
  const struct {
    const char* code;
    const char* bytes;
  } cases[] = {
      {"pushi\t-7", "02 40 f9 ff ff ff"},
      {"pushi\t2147483647", "02 40 ff ff ff 7f"},
      {"pushi\tabc", "02 40 00 00 00 00"},  // a symbol is not a decimal integer
      {"pushi\t1.5", "02 40 00 00 00 00"},
      {"pushi\t4294967297", "02 40 01 00 00 00"},  // wraps modulo 2^32
      {"pushf\t1.", "03 80 00 00 00 00 00 00 f0 3f"},
      {"pushf\t2.5", "03 80 00 00 00 00 00 00 04 40"},
      {"pushf\t-0.75", "03 80 00 00 00 00 00 00 e8 bf"},
      {"pushf\t7", "03 80 00 00 00 00 00 00 1c 40"},
      {"pushf\tabc", "03 80 00 00 00 00 00 00 00 00"},
      {"pushc\ts1", "01 40 01 00 00 00"},  // the pool id of the string's text
      {"pushdc\ts1, s0", "08 50 01 00 00 00 00 00 00 00"},
      {"pushs\tsy1", "04 40 01 00 00 00"},  // entry indexes of the tables
      {"pops\tsy0", "0c 40 00 00 00 00"},
      {"pushg\tg1", "05 40 01 00 00 00"},
      {"cmpgg\tg1, g0", "01 53 01 00 00 00 00 00 00 00"},
      {"cmpgi\tg1, -2", "02 53 01 00 00 00 fe ff ff ff"},
      {"tagerror\t3, 4", "4b 50 03 00 00 00 04 00 00 00"},
      {"swapn\t1, 2", "5c 50 01 00 00 00 02 00 00 00"},
      {"lineno\t12", "44 40 0c 00 00 00"},
      // Labels: the displacement counts from the end of the instruction.
      {"jmp\tnext\nnext:", "25 40 00 00 00 00"},
      {"self:\tjmp\tself", "25 40 fa ff ff ff"},
      {"back:\tpushi\t1\n\tjmp_ne\tback", "02 40 01 00 00 00 2b 40 f4 ff ff ff"},
      {"jmp_eq\tfar\n\tout\nfar:", "26 40 02 00 00 00 15 00"},
      {"httpn\tafter, 3\nafter:", "13 51 00 00 00 00 03 00 00 00"},
      {"top:\tsmtpn\ttop, 1", "14 51 f6 ff ff ff 01 00 00 00"},
      {"http\tx\n\tout\nx:\tnoop", "0c 41 02 00 00 00 15 00 00 00"},
  };
  for (const auto& c : cases) {
    std::string file = Assemble(std::string(declarations) + "\t" + c.code + "\n");
    EXPECT_EQ(test::to_hex(Code(file, 0), 0), test::to_hex(test::from_hex(c.bytes), 0)) << c.code;
  }
}

TEST_F(FileLayout, LocalsAndLabelsBelongToTheirFunction) {
  // Two functions: each has its own local indexes and labels, and its code
  // ends with retn; the top-level code gets no terminator.
  std::string file = Assemble(
      "\tcall\tsecond\n"
      ".function\tfirst\n"
      ".parameter\ta\t\"a\"\n"
      ".local\tb\t\"b\"\n"
      "loop:\tpopl\tb\n"
      "\tpoprl\ta\n"
      "\tjmp\tloop\n"
      ".endfunction\n"
      ".function\tsecond\n"
      ".local\tb\t\"b\"\n"
      "loop:\tpushl\tb\n"
      "\tjmp\tloop\n"
      ".endfunction\n"
      "\tcall\tfirst\n");
  EXPECT_EQ(test::to_hex(Code(file, 0), 0), test::to_hex(test::from_hex("3d 40 01 00 00 00 3d 40 00 00 00 00"), 0));
  EXPECT_EQ(test::to_hex(Code(file, 1), 0),
            test::to_hex(test::from_hex("0e 40 01 00 00 00 54 40 00 00 00 00 25 40 ee ff ff ff 3c 00"), 0));
  EXPECT_EQ(test::to_hex(Code(file, 2), 0),
            test::to_hex(test::from_hex("06 40 00 00 00 00 25 40 f4 ff ff ff 3c 00"), 0));
}

TEST_F(FileLayout, StringPoolSharesRunsAtTheirFirstPlace) {
  const struct {
    std::vector<const char*> texts;
    const char* table;  // {offset, length} per text
    std::string area;
  } cases[] = {
      {{"abc", "bc"}, "00 00 00 00 03 00 00 00 01 00 00 00 02 00 00 00", "abc"},
      {{"ab", "cd", "bc"}, "00 00 00 00 02 00 00 00 02 00 00 00 02 00 00 00 01 00 00 00 02 00 00 00", "abcd"},
      {{"xaxa", "xa", "a"}, "00 00 00 00 04 00 00 00 00 00 00 00 02 00 00 00 01 00 00 00 01 00 00 00", "xaxa"},
      {{"", "q", ""}, "00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00", "q"},
      {{"Ab", "ab", "Ab"}, "00 00 00 00 02 00 00 00 02 00 00 00 02 00 00 00 00 00 00 00 02 00 00 00", "Abab"},
  };
  for (const auto& c : cases) {
    std::string text;
    for (size_t i = 0; i < c.texts.size(); ++i)
      text += ".string\ts" + std::to_string(i) + "\t\"" + c.texts[i] + "\"\n";
    std::string dict = Section(Assemble(text), tag("dict"));
    std::string expected = le32(uint32_t(c.texts.size())) + le32(uint32_t(c.area.size())) + le32(0) +
                           test::from_hex(c.table) + c.area;
    EXPECT_EQ(test::to_hex(dict, 0), test::to_hex(expected, 0)) << c.area;
  }
}

// The pool as the layout describes it: texts packed in id order, each at the
// first place it already occurs, else appended; an empty text at 0.
std::string pool_image(const std::vector<std::string>& texts, uint32_t flags) {
  std::string area, table;
  for (const std::string& text : texts) {
    size_t at = text.empty() ? 0 : area.find(text);
    if (at == std::string::npos) at = area.size(), area += text;
    table += le32(uint32_t(at)) + le32(uint32_t(text.size()));
  }
  return le32(uint32_t(texts.size())) + le32(uint32_t(area.size())) + le32(flags) + table + area;
}

int compare_caseless(const std::string& a, const std::string& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return static_cast<signed char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]) ? -1 : 1;
  }
  return 0;
}

// Header, bucket rows and chain links of a hashed table of these names, by
// the layout's rules; next[i] receives entry i's link.
std::string hash_head(const std::vector<std::string>& names, int bits, int reserved, std::vector<int32_t>& next) {
  std::vector<std::vector<size_t>> chains(size_t(1) << bits);
  for (size_t i = 0; i < names.size(); ++i) chains[reference_bucket(names[i], bits)].push_back(i);
  next.assign(names.size(), -1);
  std::string rows;
  uint32_t used = 0;
  for (size_t b = 0; b < chains.size(); ++b) {
    auto& chain = chains[b];
    if (chain.empty()) continue;
    std::stable_sort(chain.begin(), chain.end(), [&](size_t x, size_t y) {
      if (names[x].size() != names[y].size()) return names[x].size() < names[y].size();
      return compare_caseless(names[x], names[y]) < 0;
    });
    for (size_t k = 0; k + 1 < chain.size(); ++k) next[chain[k]] = int32_t(chain[k + 1]);
    rows += std::string{char(b & 0xFF), char(b >> 8)} + le32(uint32_t(chain.front()));
    ++used;
  }
  return std::string{char(used & 0xFF), char(used >> 8), char(bits)} + le32(uint32_t(names.size())) +
         std::string(size_t(reserved), '\0') + rows;
}

// Random names over letters of both cases, digits, '_' and, unless they
// must be identifiers, bytes above 0x7f (which no case folding touches);
// unique without regard to case when asked.
std::vector<std::string> random_names(size_t count, bool unique, uint32_t seed, bool identifiers = false) {
  const std::string alphabet = identifiers ? "aAbBzZ_9" : "aAbBzZ_9\xe9\xc9";
  std::vector<std::string> names;
  std::vector<std::string> folded;
  while (names.size() < count) {
    seed = seed * 1103515245u + 12345u;
    std::string name(1, "abcXYZ"[(seed >> 16) % 6]);
    for (uint32_t n = (seed >> 8) % 4; n; --n) {
      seed = seed * 1103515245u + 12345u;
      name += alphabet[(seed >> 16) % alphabet.size()];
    }
    std::string key = name;
    for (char& c : key) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (unique && std::find(folded.begin(), folded.end(), key) != folded.end()) continue;
    folded.push_back(key);
    names.push_back(name);
  }
  return names;
}

// A text as a quoted assembly string.
std::string pool_text(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (uint8_t(c) >= 0x80 || c == '"' || c == '\\') {
      char escape[4];
      std::snprintf(escape, sizeof escape, "\\%02x", uint8_t(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

TEST_F(FileLayout, StringPoolOfManyTextsAcrossBlocks) {
  // Long texts fill several blocks before the pool is packed into one.
  std::vector<std::string> texts;
  uint32_t seed = 7;
  for (int i = 0; i < 600; ++i) {
    seed = seed * 1103515245u + 12345u;
    size_t length = i % 97 == 5 ? 3000 + (seed >> 16) % 4000 : (seed >> 16) % 9;
    std::string text;
    for (size_t k = 0; k < length; ++k) {
      seed = seed * 1103515245u + 12345u;
      text += "abc"[(seed >> 16) % 3];
    }
    texts.push_back(text);
  }
  std::string program;
  for (size_t i = 0; i < texts.size(); ++i) program += ".string\ts" + std::to_string(i) + "\t" + pool_text(texts[i]) + "\n";
  std::string dict = Section(Assemble(program), tag("dict"));
  EXPECT_EQ(test::to_hex(dict), test::to_hex(pool_image(texts, 0)));
}

TEST_F(FileLayout, HashImagesOfManyNames) {
  // Globals and system variables: 12 bits; each entry {name id, next}.
  std::vector<std::string> names = random_names(1500, true, 11);
  // Empty names are never duplicates: both stay, chained in declaration order.
  names.insert(names.begin() + 5, "");
  names.insert(names.begin() + 700, "");
  std::string program;
  for (size_t i = 0; i < names.size(); ++i) program += ".global\tg" + std::to_string(i) + "\t" + pool_text(names[i]) + "\n";
  std::vector<int32_t> next;
  std::string expected = hash_head(names, 12, 0, next);
  for (size_t i = 0; i < names.size(); ++i) expected += le32(uint32_t(i)) + le32(uint32_t(next[i]));
  std::string file = Assemble(program);
  EXPECT_EQ(test::to_hex(Section(file, tag("glbl"))), test::to_hex(expected));
  EXPECT_EQ(test::to_hex(Section(file, tag("dict"))), test::to_hex(pool_image(names, 0)));

  // The function table and one function's locals: 8 bits.
  std::vector<std::string> functions = random_names(300, true, 12, true), locals = random_names(200, true, 13);
  program.clear();
  for (const std::string& f : functions) program += ".function\t" + f + "\texternal\n.endfunction\n";
  program += ".function\tbody_\n";
  for (size_t i = 0; i < locals.size(); ++i) program += ".local\tl" + std::to_string(i) + "\t" + pool_text(locals[i]) + "\n";
  program += ".endfunction\n";
  functions.push_back("body_");
  std::vector<int32_t> localNext;
  std::string head = hash_head(functions, 8, 0, next), localImage = hash_head(locals, 8, 0, localNext);
  for (size_t i = 0; i < locals.size(); ++i)
    localImage += le32(uint32_t(functions.size() + i)) + le32(uint32_t(localNext[i]));
  std::string func = head;
  for (int32_t link : next) func += le32(uint32_t(link));
  for (size_t i = 0; i + 1 < functions.size(); ++i)
    func += le32(uint32_t(i)) + le32(0) + le32(1) + le32(uint32_t(-1)) + le32(uint32_t(-1)) +
            test::from_hex("00 00 08 00 00 00 00");
  func += le32(uint32_t(functions.size() - 1)) + le32(0) + le32(0) + le32(1) + le32(0) + localImage;
  EXPECT_EQ(test::to_hex(Section(Assemble(program), tag("func"))), test::to_hex(func));

  // One language's index: 12 bits, names may repeat in any case; each entry
  // {name id, next, first record}. Every text is "t": one record each.
  std::vector<std::string> keys = random_names(400, false, 14);
  program.clear();
  for (const std::string& key : keys) program += ".localized\t\"en\"\t" + pool_text(key) + "\t\"t\"\n";
  std::string index = hash_head(keys, 12, 4, next);
  for (size_t i = 0; i < keys.size(); ++i) index += le32(uint32_t(3 * i + 2)) + le32(uint32_t(next[i])) + le32(uint32_t(i));
  EXPECT_EQ(test::to_hex(Section(Assemble(program), 0)), test::to_hex(index));
}

TEST_F(FileLayout, ExternalDeclaredInsideAFunction) {
  // The declaration takes the next function index and no segment; the
  // open function keeps its context, locals and parameters around it.
  std::string file = Assemble(
      ".function\touter\n"
      ".local\ta\t\"a\"\n"
      ".function\text\texternal\n"
      ".parameter\tp\t\"p\"\treference\n"
      ".endfunction\n"
      ".parameter\tq\t\"q\"\n"
      "\tpushl\tq\n"
      "\tcall\text\n"
      ".endfunction\n");
  std::vector<int32_t> next, outerNext, extNext;
  std::string func = hash_head({"outer", "ext"}, 8, 0, next);
  for (int32_t link : next) func += le32(uint32_t(link));
  std::string outerLocals = hash_head({"a", "q"}, 8, 0, outerNext), extLocals = hash_head({"p"}, 8, 0, extNext);
  // Pool: 0 outer, 1 a, 2 ext, 3 p, 4 q.
  func += le32(0) + le32(1) + le32(0) + le32(1) + le32(0) +  // outer: segment 1
          le32(4) + le32(0) + le32(1) +                      // q by value, local 1
          outerLocals + le32(1) + le32(uint32_t(outerNext[0])) + le32(4) + le32(uint32_t(outerNext[1]));
  func += le32(2) + le32(1) + le32(1) + le32(uint32_t(-1)) + le32(uint32_t(-1)) +  // ext
          le32(3) + le32(1) + le32(0) +                                          // p by reference, local 0
          extLocals + le32(3) + le32(uint32_t(-1));
  EXPECT_EQ(test::to_hex(Section(file, tag("func"))), test::to_hex(func));
  EXPECT_EQ(test::to_hex(Section(file, tag("segs"))),
            test::to_hex(test::from_hex("02 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 0e 00 00 00"
                                        "06 40 01 00 00 00 3d 40 01 00 00 00 3c 00")));
}

TEST_F(FileLayout, OneSegmentPerInternalFunctionInDeclarationOrder) {
  // More functions than the first allocation of segments and functions.
  std::string program, code;
  const uint32_t functions = 70;
  for (uint32_t i = 0; i < functions; ++i) {
    program += ".function\tf" + std::to_string(i) + "\n\tpushi\t" + std::to_string(i) + "\n.endfunction\n";
    program += "\tcall\tf" + std::to_string(i) + "\n";
  }
  std::string segs = le32(functions + 1) + le32(0) + le32(0) + le32(6 * functions), data;
  for (uint32_t i = 0; i < functions; ++i) {
    segs += le32(6 * functions + 8 * i) + le32(8);
    code += test::from_hex("3d 40") + le32(i);
    data += test::from_hex("02 40") + le32(i) + test::from_hex("3c 00");
  }
  std::string file = Assemble(program);
  EXPECT_EQ(test::to_hex(Section(file, tag("segs"))), test::to_hex(segs + code + data));
  ExpectReadsBack(file);
}

// Each operation of the instruction set with its value and the kinds of its
// operands, assembled with operands of those kinds.
TEST_F(FileLayout, EveryOperationEncodes) {
  // Operands of each kind, and the bytes they encode to.
  const char* declarations =
      ".string\ts\t\"t\"\n.system\tsy\t\"S\"\n.global\tg0\t\"G0\"\n.global\tg\t\"G\"\n"
      ".function\tf0\texternal\n.endfunction\n.function\tf\texternal\n.endfunction\n";
  struct Kind {
    const char* operand;
    std::string bytes;
  };
  const Kind integer{"-2", test::from_hex("fe ff ff ff")}, floating{"0.5", test::from_hex("00 00 00 00 00 00 e0 3f")},
      string{"s", test::from_hex("00 00 00 00")}, system{"sy", test::from_hex("00 00 00 00")},
      global{"g", test::from_hex("01 00 00 00")}, function{"f", test::from_hex("01 00 00 00")};
  const struct Group {
    std::vector<const Kind*> kinds;
    std::vector<std::pair<const char*, uint16_t>> operations;
  } groups[] = {
      {{},
       {{"noop", 0x0000},        {"pushd", 0x0007},      {"pushn", 0x0009},      {"pop", 0x000B},
        {"popd", 0x000F},        {"popn", 0x0011},       {"spush", 0x0013},      {"spop", 0x0014},
        {"out", 0x0015},         {"add", 0x0016},        {"sub", 0x0017},        {"cat", 0x0018},
        {"bitand", 0x0019},      {"bitor", 0x001A},      {"bitxor", 0x001B},     {"bitoc", 0x001C},
        {"bitsl", 0x001D},       {"bitsr", 0x001E},      {"div", 0x001F},        {"mul", 0x0020},
        {"mod", 0x0021},         {"rounds", 0x0022},     {"crypt", 0x0023},      {"pow", 0x0024},
        {"roundf", 0x0025},      {"cmp", 0x002C},        {"and", 0x002D},        {"or", 0x002E},
        {"in", 0x002F},          {"cin", 0x0030},        {"ein", 0x0031},        {"ecin", 0x0032},
        {"eq", 0x0033},          {"ne", 0x0034},         {"ge", 0x0035},         {"le", 0x0036},
        {"lt", 0x0037},          {"gt", 0x0038},         {"not", 0x0039},        {"dup", 0x003A},
        {"ret", 0x003B},         {"retn", 0x003C},       {"elem", 0x003E},       {"elem_ro", 0x003F},
        {"memb", 0x0040},        {"memb_ro", 0x0041},    {"store", 0x0042},      {"exit", 0x0043},
        {"do_file", 0x0045},     {"do_function", 0x0046}, {"hide", 0x0047},      {"lockfile", 0x0048},
        {"lockfile_end", 0x0049}, {"out_comp", 0x0051},  {"errmsg", 0x0052},     {"poprn", 0x0055},
        {"refer", 0x0057},       {"capture", 0x0058},    {"capture_end", 0x0059}, {"isnull", 0x005A},
        {"swap", 0x005B},        {"export", 0x0105},     {"pop3_delete", 0x0108}, {"smtp_end", 0x010B},
        {"dbopen", 0x0200},      {"dbclose", 0x0201},    {"dbskip", 0x0202},     {"dbgo", 0x0203},
        {"dbadd", 0x0204},       {"dbupdate", 0x0205},   {"dbdelete", 0x0206},   {"dbundelete", 0x0207},
        {"dbprimary", 0x0208},   {"dbfind", 0x0209},     {"dbsetindex", 0x020A}, {"dbmakeindex", 0x020B},
        {"dbpack", 0x020C},      {"dbreindex", 0x020D},  {"dbcreate", 0x020E},   {"dbreveal", 0x020F},
        {"dbopenview", 0x0210},  {"dbcloseview", 0x0211}, {"dbquery", 0x0212},   {"dbfilter", 0x0213},
        {"dbrevealdb", 0x0214},  {"dbrevealagg", 0x0215}, {"dbopenf", 0x0216},    {"dbcommit", 0x0217},
        {"dbrollback", 0x0218},  {"dbtransact", 0x0219}, {"dbcommand", 0x021A}}},
      {{&string},
       {{"pushc", 0x4001}, {"pushnc", 0x400A}, {"popnc", 0x4012}, {"sourcefile", 0x404A}, {"poplvnc", 0x404D},
        {"localize", 0x404E}, {"localizev", 0x404F}, {"poprnc", 0x4056}}},
      {{&integer}, {{"pushi", 0x4002}, {"lineno", 0x4044}, {"erroutput", 0x404C}, {"stdoutput", 0x4050}}},
      {{&system}, {{"pushs", 0x4004}, {"pops", 0x400C}}},
      {{&global}, {{"pushg", 0x4005}, {"popg", 0x400D}, {"poprg", 0x4053}}},
      {{&function}, {{"call", 0x403D}}},
      {{&floating}, {{"pushf", 0x8003}}},
      {{&string, &string}, {{"pushdc", 0x5008}, {"popdc", 0x5010}}},
      {{&integer, &integer}, {{"tagerror", 0x504B}, {"swapn", 0x505C}}},
      {{&global, &global}, {{"cmpgg", 0x5301}, {"modgg", 0x5304}}},
      {{&global, &integer}, {{"cmpgi", 0x5302}, {"incg", 0x5303}, {"storegi", 0x5305}}},
  };
  for (const Group& group : groups) {
    std::string text = declarations, expected;
    for (auto [name, value] : group.operations) {
      text += std::string("\t") + name;
      expected += char(value & 0xFF);
      expected += char(value >> 8);
      for (size_t k = 0; k < group.kinds.size(); ++k) {
        text += std::string(k ? ", " : "\t") + group.kinds[k]->operand;
        expected += group.kinds[k]->bytes;
      }
      text += "\n";
    }
    EXPECT_EQ(test::to_hex(Code(Assemble(text), 0)), test::to_hex(expected)) << group.operations[0].first;
  }
  // Local and label operands, inside a function: each label operation jumps
  // to the label right after it (displacement 0).
  const std::pair<const char*, uint16_t> locals[] = {{"pushl", 0x4006}, {"popl", 0x400E}, {"poprl", 0x4054}};
  const std::pair<const char*, uint16_t> labels[] = {
      {"jmp", 0x4025},       {"jmp_eq", 0x4026},        {"jmp_lt", 0x4027},        {"jmp_gt", 0x4028},
      {"jmp_le", 0x4029},    {"jmp_ge", 0x402A},        {"jmp_ne", 0x402B},        {"import", 0x4101},
      {"importf", 0x4102},   {"import_loop", 0x4103},   {"import_stop", 0x4104},   {"pop3", 0x4106},
      {"pop3_loop", 0x4107}, {"pop3_stop", 0x4109},     {"smtp", 0x410A},          {"http", 0x410C},
      {"http_loop", 0x410D}, {"http_stop", 0x410E},     {"commerce", 0x410F},      {"commerce_loop", 0x4110},
      {"commerce_stop", 0x4111}, {"http_cf", 0x4112},   {"httpn", 0x5113},         {"smtpn", 0x5114}};
  std::string text = ".function\tbody\n.local\tx\t\"x\"\n.local\ty\t\"y\"\n", expected;
  for (auto [name, value] : locals) {
    text += std::string("\t") + name + "\ty\n";
    expected += std::string{char(value & 0xFF), char(value >> 8)} + le32(1);
  }
  for (size_t i = 0; i < std::size(labels); ++i) {
    auto [name, value] = labels[i];
    std::string label = "L" + std::to_string(i);
    bool second = value & 0x1000;
    text += std::string("\t") + name + "\t" + label + (second ? ", 9" : "") + "\n" + label + ":\n";
    expected += std::string{char(value & 0xFF), char(value >> 8)} + le32(0) + (second ? le32(9) : "");
  }
  text += ".endfunction\n";
  expected += test::from_hex("3c 00");
  EXPECT_EQ(test::to_hex(Code(Assemble(text), 1)), test::to_hex(expected));
}

}  // namespace
