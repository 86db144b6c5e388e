#include "framework/Dictionary.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "framework/TaggedFile.h"
#include "memory_files.h"

namespace {

// The "dict" section as written.
Bytes dict_section(Dictionary& pool) {
  MemoryFileManager files;
  TaggedFile file(&files);
  EXPECT_TRUE(file.Create("out", nullptr, 0));
  EXPECT_TRUE(pool.Write(file));
  EXPECT_TRUE(file.Finish());
  Bytes& bytes = files.files["out"];
  return Bytes(bytes.begin() + 32, bytes.begin() + get_le32(&bytes[24]));
}

// A "dict" image: rows of {offset, length}, then the text area.
Bytes dict_image(const std::vector<std::pair<uint32_t, uint32_t>>& rows, const std::string& text, uint32_t flags = 0) {
  Image image;
  image.u32(uint32_t(rows.size())).u32(uint32_t(text.size())).u32(flags);
  for (auto [offset, length] : rows) image.u32(offset).u32(length);
  return image.text(text.c_str()).bytes;
}

std::string text_of(const Dictionary& pool, int32_t id) {
  int32_t length = -1;
  const char* text = pool.Get(id, &length);
  return text ? std::string(text, size_t(length)) : "<null>";
}

struct Case {
  std::vector<std::string> texts;
  std::vector<std::pair<uint32_t, uint32_t>> rows;
  std::string area;
};

TEST(Dictionary, SharesRunsInTheCurrentBlock) {
  Case cases[] = {
      {{"abc", "bc"}, {{0, 3}, {1, 2}}, "abc"},
      {{"ab", "cd", "bc"}, {{0, 2}, {2, 2}, {1, 2}}, "abcd"},
      {{"same", "same"}, {{0, 4}, {0, 4}}, "same"},
      {{"", "x", ""}, {{0, 0}, {0, 1}, {0, 0}}, "x"},
      {{"aab", "ab", "ba", "aaba"}, {{0, 3}, {1, 2}, {3, 2}, {5, 4}}, "aabbaaaba"},
      // Appending "aa" after "xa" makes an earlier occurrence that the repeat finds.
      {{"xa", "aa", "aa"}, {{0, 2}, {2, 2}, {1, 2}}, "xaaa"},
  };
  for (auto& c : cases) {
    Dictionary pool;
    for (size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(pool.Add(c.texts[i].c_str()), int32_t(i));
    EXPECT_EQ(dict_section(pool), dict_image(c.rows, c.area)) << c.area;
  }
}

TEST(Dictionary, BlocksAndIds) {
  Dictionary pool;
  EXPECT_EQ(pool.Add(""), 0);
  ASSERT_NE(pool.current, nullptr);
  EXPECT_EQ(pool.current->capacity, 8192);
  EXPECT_EQ(pool.current->used, 0);
  EXPECT_EQ(pool.Add("x"), 1);
  std::string big(8192, 'q');
  EXPECT_EQ(pool.Add(big.c_str(), 8192), 2);
  EXPECT_EQ(pool.current->capacity, 16384);
  EXPECT_EQ(pool.blocks.Count(), 2);
  EXPECT_EQ(pool.Get(-1, nullptr), nullptr);
  EXPECT_EQ(pool.Get(3, nullptr), nullptr);
  EXPECT_EQ(text_of(pool, 2), big);
  EXPECT_EQ(pool.Add("with\0nul", 8), 3);
  EXPECT_EQ(text_of(pool, 3), std::string("with\0nul", 8));
  EXPECT_EQ(dict_section(pool).size(), 12u + 4 * 8 + 1 + 8192 + 8);
}

TEST(Dictionary, EmptyPoolWritesTheHeaderAlone) {
  Dictionary pool;
  pool.flags = 1;
  EXPECT_EQ(dict_section(pool), dict_image({}, "", 1));
  pool.Compact();
  EXPECT_EQ(dict_section(pool), dict_image({}, "", 1));
}

TEST(Dictionary, CompactSharesAcrossOldBlocks) {
  Dictionary pool;
  std::string filler(8190, 'f');
  pool.Add(filler.c_str());
  pool.Add("xyz");        // does not fit: a second block
  pool.Add("ffff");       // the second block does not have it
  ASSERT_EQ(pool.blocks.Count(), 2);
  pool.Compact();
  EXPECT_EQ(pool.blocks.Count(), 1);
  EXPECT_EQ(dict_section(pool), dict_image({{0, 8190}, {8190, 3}, {0, 4}}, filler + "xyz"));
}

// The packed block may need more room than the old blocks used, when runs
// shared across old texts do not recur: no offset may be lost then.
TEST(Dictionary, CompactNeverLosesAText) {
  Dictionary pool;
  std::string bs(8191, 'b');
  for (const std::string& text : {bs, std::string("ac"), std::string("b"), std::string("cb")}) pool.Add(text.c_str());
  pool.Compact();
  EXPECT_EQ(text_of(pool, 3), "cb");
  EXPECT_EQ(dict_section(pool), dict_image({{0, 8191}, {8191, 2}, {0, 1}, {8193, 2}}, bs + "ac" + "cb"));
}

// Packing in one block with the byte search, as a pool of one huge block would.
Bytes reference_compaction(const std::vector<std::string>& texts) {
  DictionaryDataBlock block(1 << 20);
  Image image;
  std::vector<std::pair<uint32_t, uint32_t>> rows;
  for (auto& text : texts) rows.push_back({uint32_t(block.Add(text.data(), int32_t(text.size()))), uint32_t(text.size())});
  return dict_image(rows, std::string(block.data, size_t(block.used)));
}

std::vector<std::string> random_texts(std::mt19937& random, int count, int alphabet, int longest) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    std::string text(random() % (longest + 1), ' ');
    for (char& c : text) c = char('a' + random() % alphabet);
    texts.push_back(text);
  }
  return texts;
}

TEST(Dictionary, IndexedSearchMatchesTheByteSearch) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    DictionaryDataBlock searched(4096), indexed(4096);
    auto index = SubstringIndex::ForBlock();
    for (auto& text : random_texts(random, 300, 2 + round % 4, 12)) {
      int32_t length = int32_t(text.size());
      ASSERT_EQ(indexed.Add(text.data(), length, index.get()), searched.Add(text.data(), length)) << text;
    }
    ASSERT_EQ(std::string(indexed.data, size_t(indexed.used)), std::string(searched.data, size_t(searched.used)));
  }
}

// The blocks of a pool as the byte search fills them, written without packing.
Bytes reference_blocks(const std::vector<std::string>& texts) {
  std::vector<std::unique_ptr<DictionaryDataBlock>> blocks;
  std::vector<std::pair<size_t, int32_t>> placed;
  for (auto& text : texts) {
    int32_t length = int32_t(text.size());
    int32_t offset = blocks.empty() ? -1 : blocks.back()->Add(text.data(), length);
    if (offset < 0) {
      blocks.push_back(std::make_unique<DictionaryDataBlock>((length / 8192 + 1) * 8192));
      offset = blocks.back()->Add(text.data(), length);
    }
    placed.push_back({blocks.size() - 1, offset});
  }
  std::vector<uint32_t> bases{0};
  std::string area;
  for (auto& block : blocks) {
    area.append(block->data, size_t(block->used));
    bases.push_back(uint32_t(area.size()));
  }
  std::vector<std::pair<uint32_t, uint32_t>> rows;
  for (size_t i = 0; i < texts.size(); ++i)
    rows.push_back({bases[placed[i].first] + uint32_t(placed[i].second), uint32_t(texts[i].size())});
  return dict_image(rows, area);
}

TEST(Dictionary, BlocksGiveTheBytesOfTheByteSearch) {
  std::mt19937 random(5);
  for (int round = 0; round < 4; ++round) {
    auto texts = random_texts(random, 3000, 3 + round, 14);
    // Now and then a text too long for an ordinary block.
    for (size_t i = 700; i < texts.size(); i += 700) texts[i] = random_texts(random, 1, 3, 0)[0] + std::string(9000, 'x');
    Dictionary pool;
    for (auto& text : texts) pool.Add(text.data(), int32_t(text.size()));
    ASSERT_GT(pool.blocks.Count(), 1);
    EXPECT_EQ(dict_section(pool), reference_blocks(texts));
  }
}

TEST(Dictionary, CompactGivesTheBytesOfTheByteSearch) {
  std::mt19937 random(11);
  for (int round = 0; round < 4; ++round) {
    // Enough text to spread over several blocks, with runs across them.
    auto texts = random_texts(random, 3000, 4 + round, 14);
    Dictionary pool;
    for (auto& text : texts) pool.Add(text.data(), int32_t(text.size()));
    ASSERT_GT(pool.blocks.Count(), 1);
    pool.Compact();
    EXPECT_EQ(dict_section(pool), reference_compaction(texts));
    for (size_t i = 0; i < texts.size(); i += 97) EXPECT_EQ(text_of(pool, int32_t(i)), texts[i]);
  }
  // Two letters and long texts: every run recurs, most texts are found.
  auto texts = random_texts(random, 1500, 2, 40);
  Dictionary pool;
  for (auto& text : texts) pool.Add(text.data(), int32_t(text.size()));
  pool.Compact();
  EXPECT_EQ(dict_section(pool), reference_compaction(texts));
}

// Packing as plainly as it can be said: the first place in the pool so far,
// else the end.
Bytes plain_packing(const std::vector<std::string>& texts) {
  std::string area;
  std::vector<std::pair<uint32_t, uint32_t>> rows;
  for (auto& text : texts) {
    size_t at = area.find(text);
    if (at == std::string::npos) at = area.size(), area += text;
    rows.push_back({uint32_t(at), uint32_t(text.size())});
  }
  return dict_image(rows, area);
}

// Texts that defeat shortcuts: periods, nested prefixes and suffixes, empty
// texts, texts found only once a later text completes them, and texts whose
// start matches the pool's end (never shared across it).
std::vector<std::vector<std::string>> awkward_texts(std::mt19937& random) {
  std::vector<std::vector<std::string>> sets = {
      {"", "abc", "", "c", "ca", "cab", "abcab", "bca", "b"},
      {"aaaa", "aaaaa", "aa", "a", "aaaaaaaaa", "aaa", "b", "ab", "ba", "aab"},
      {"abab", "baba", "ababa", "bab", "babab", "abababab", "aba", "bb"},
      {"xyz", "zq", "yzq", "xyzq", "q", "zqx", "qxy"},
      {"hello", "lo", "world", "ow", "low", "hellow", "owo", "dh", "ldhe"},
      {"ab", "b", "bc", "abc", "c", "cd", "d", "abcd", "bcd", "a"},
  };
  // Periodic texts of every phase and length, and random words with their
  // prefixes and suffixes.
  for (int period : {1, 2, 3, 5}) {
    std::string unit = "abcde";
    unit.resize(size_t(period));
    std::vector<std::string> texts;
    for (int i = 0; i < 60; ++i) {
      size_t phase = random() % size_t(period), length = random() % 24;
      std::string text;
      for (size_t k = 0; k < length; ++k) text += unit[(phase + k) % size_t(period)];
      if (random() % 5 == 0) text += char('x' + random() % 2);
      texts.push_back(text);
    }
    sets.push_back(texts);
  }
  for (int round = 0; round < 20; ++round) {
    std::vector<std::string> texts;
    for (auto& word : random_texts(random, 40, 2 + round % 3, 10)) {
      size_t cut = word.empty() ? 0 : random() % word.size();
      texts.push_back(random() % 2 ? word.substr(cut) : word.substr(0, cut));
      texts.push_back(word);
    }
    sets.push_back(texts);
  }
  return sets;
}

TEST(Dictionary, CompactPlacesEachTextAtItsFirstOccurrence) {
  std::mt19937 random(3);
  auto sets = awkward_texts(random);
  for (int round = 0; round < 30; ++round) sets.push_back(random_texts(random, 200, 1 + round % 5, 1 + round % 17));
  for (auto& texts : sets) {
    Dictionary pool;
    for (auto& text : texts) pool.Add(text.data(), int32_t(text.size()));
    pool.Compact();
    ASSERT_EQ(dict_section(pool), plain_packing(texts)) << testing::PrintToString(texts);
  }
}

// Long texts, around and well past the length from which windows find them:
// fresh ones, pieces of the texts so far (inside one text or across two),
// repeats, and near misses that differ in one byte.
std::vector<std::string> long_texts(std::mt19937& random, int count, int alphabet) {
  std::vector<std::string> texts;
  std::string all;
  for (int i = 0; i < count; ++i) {
    size_t length = 20 + random() % 140;
    std::string text;
    switch (all.size() < 400 ? 0 : random() % 4) {
      case 0:
        for (size_t k = 0; k < length; ++k) text += char('a' + random() % size_t(alphabet));
        break;
      case 1: text = all.substr(random() % (all.size() - length), length); break;
      case 2: text = texts[random() % texts.size()]; break;
      default:
        text = all.substr(random() % (all.size() - length), length);
        text[random() % length] ^= 1;
        break;
    }
    all += text;
    texts.push_back(text);
  }
  return texts;
}

TEST(Dictionary, CompactPlacesLongTextsAtTheirFirstOccurrence) {
  std::mt19937 random(13);
  for (int round = 0; round < 12; ++round) {
    auto texts = long_texts(random, 400, 2 + round % 6);
    Dictionary pool;
    for (auto& text : texts) pool.Add(text.data(), int32_t(text.size()));
    pool.Compact();
    ASSERT_EQ(dict_section(pool), plain_packing(texts)) << round;
  }
}

// Long texts whose every window recurs all over the pool, so that candidates
// fail late, mixed with short ones: the matcher takes over midway, with the
// placements unchanged.
TEST(Dictionary, CompactOfTextsWhoseWindowsRecurEverywhere) {
  std::mt19937 random(17);
  auto texts = long_texts(random, 300, 3);
  for (int i = 0; i < 500; ++i) {
    std::string run(size_t(60 + i % 37), 'a');
    texts.push_back(run + char('b' + i % 3) + std::to_string(i % 150) + run);
    texts.push_back(std::string(size_t(1 + i % 40), 'a') + char('b' + i % 4));
  }
  Dictionary pool;
  for (auto& text : texts) pool.Add(text.data(), int32_t(text.size()));
  pool.Compact();
  EXPECT_EQ(dict_section(pool), plain_packing(texts));
}

TEST(Dictionary, AddsAfterCompactKeepSearchingThePackedBlock) {
  Dictionary pool;
  pool.Add("hello world");
  pool.Compact();
  EXPECT_EQ(pool.Add("lo w"), 1);
  EXPECT_EQ(pool.Add("new"), 2);
  EXPECT_EQ(dict_section(pool), dict_image({{0, 11}, {3, 4}, {11, 3}}, "hello worldnew"));
}

// Reading

struct Reader {
  MemoryFileManager files;
  TaggedFile file{&files};
  explicit Reader(const Bytes& section, const char* tag = "dict") {
    files.files["in"] = tagged_image({{tag, section}});
    EXPECT_TRUE(file.Open("in", FileRead));
  }
};

TEST(Dictionary, RoundTrip) {
  Dictionary pool;
  for (const char* text : {"alpha", "beta", "", "pha", "gamma"}) pool.Add(text);
  pool.flags = 1;
  pool.Compact();
  Bytes section = dict_section(pool);
  Reader r(section);
  Dictionary back;
  ASSERT_TRUE(back.Read(r.file));
  EXPECT_EQ(back.Count(), 5);
  EXPECT_EQ(back.flags, 1u);
  for (int32_t id = 0; id < 5; ++id) EXPECT_EQ(text_of(back, id), text_of(pool, id));
  EXPECT_EQ(dict_section(back), section);
  // Later additions get a block of their own.
  EXPECT_EQ(back.Add("delta"), 5);
  EXPECT_EQ(text_of(back, 5), "delta");
  EXPECT_EQ(back.blocks.Count(), 2);
}

TEST(Dictionary, ReadClipsRowsToTheTextArea) {
  Reader r(dict_image({{1, 2}, {2, 50}, {90, 1}, {0xFFFFFFFF, 0xFFFFFFFF}}, "abc"));
  Dictionary pool;
  ASSERT_TRUE(pool.Read(r.file));
  EXPECT_EQ(text_of(pool, 0), "bc");
  EXPECT_EQ(text_of(pool, 1), "c");
  EXPECT_EQ(text_of(pool, 2), "c");
  EXPECT_EQ(text_of(pool, 3), "c");

  Reader empty(dict_image({{5, 5}}, ""));
  ASSERT_TRUE(pool.Read(empty.file));
  EXPECT_EQ(text_of(pool, 0), "");
}

TEST(Dictionary, BadSectionsLeaveThePoolEmpty) {
  Bytes textOneByteShort = dict_image({{0, 1}}, "ab");
  put_le32(&textOneByteShort[4], 3);
  struct {
    const char* what;
    const char* tag;
    Bytes section;
    const char* error;
  } cases[] = {
      {"no section", "segs", Bytes(12, 0), "Invalid section"},
      {"short header", "dict", Bytes(11, 0), "Read past end of section boundary"},
      {"count beyond the section", "dict", Image().u32(0x7FFFFFFF).u32(0).u32(0).bytes,
       "Read past end of section boundary"},
      {"text beyond the section", "dict", Image().u32(0).u32(0xFFFFFFFF).u32(0).bytes,
       "Read past end of section boundary"},
      {"text one byte short", "dict", textOneByteShort, "Read past end of section boundary"},
  };
  for (auto& c : cases) {
    Reader r(c.section, c.tag);
    Dictionary pool;
    pool.Add("old");
    EXPECT_FALSE(pool.Read(r.file)) << c.what;
    EXPECT_STREQ(pool.Error().CStr(), c.error) << c.what;
    EXPECT_EQ(pool.Count(), 0) << c.what;
    EXPECT_EQ(pool.Add("new"), 0);
  }
}

}  // namespace
