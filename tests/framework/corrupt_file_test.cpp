// Feeds damaged compiled program files to every section reader: each must
// either read the file or fail with a message, and never touch memory
// outside what it owns (run under the sanitizers in CI).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "framework/Dictionary.h"
#include "framework/Segment.h"
#include "framework/TaggedFile.h"
#include "framework/Variable.h"
#include "framework/VariableHash.h"
#include "memory_files.h"

namespace {

Bytes sound_file() {
  MemoryFileManager files;
  Dictionary pool;
  VariableHash globals(&pool, 12, 512), system(&pool, 4, 8);
  // Names that differ only in case, so the written table holds keys equal under folding.
  for (const char* name : {"total", "Total", "count", "i", "page_title"}) globals.InsertName(name, -1);
  for (const char* name : {"server", "query"}) system.InsertName(name, -1);
  pool.Add("<html><body>");
  SegmentManager segments;
  segments.CurrentSegment()->WriteInt32(0, 0x12345678);
  segments.NewSegment()->WriteInt16(0, 0x003C);
  // The dictionary is compacted before it is written.
  pool.Compact();
  TaggedFile file(&files);
  EXPECT_TRUE(file.Create("f", nullptr, 0));
  EXPECT_TRUE(pool.Write(file));
  EXPECT_TRUE(globals.WriteSection(file, section_tag("glbl")));
  EXPECT_TRUE(system.WriteSection(file, section_tag("syst")));
  EXPECT_TRUE(segments.Write(file));
  EXPECT_TRUE(file.Finish());
  // The bytes of the finished file, as the in-memory manager holds them.
  return files.files["f"];
}

// Reads every section; the result only says how far it got.
int read_all(const Bytes& bytes) {
  MemoryFileManager files;
  files.files["f"] = bytes;
  TaggedFile file(&files);
  // A file that cannot be opened counts 0 and must report a message.
  if (!file.Open("f", FileRead)) {
    EXPECT_GT(file.Error().length, 0);
    return 0;
  }
  // One point for opening, then one each for the dictionary, the two tables and the segments: 5 at
  // most.
  int sound = 1;
  Dictionary pool;
  size_t checksum = 0;
  if (pool.Read(file)) {
    ++sound;
    for (int32_t id = 0; id < pool.Count(); ++id) {
      int32_t length = -1;
      const char* text = pool.Get(id, &length);
      EXPECT_TRUE(text && length >= 0);
      // Copies length bytes from text, so a length past the real data reads out of bounds, which
      // the sanitizers report.
      if (text) checksum += std::string(text, size_t(length)).size();  // every byte must be readable
    }
  } else {
    EXPECT_GT(pool.Error().length, 0);
  }
  for (uint32_t tag : {section_tag("glbl"), section_tag("syst")}) {
    VariableHash table(&pool, 12, 512);
    if (!table.ReadSection(file, tag)) {
      EXPECT_GT(table.Error().length, 0);
      continue;
    }
    ++sound;
    // Lookups, including an absent and an empty name, plus index reads and an insert on a table
    // read from possibly damaged data. Their results are ignored: only memory safety matters.
    for (const char* name : {"total", "count", "i", "server", "absent", ""}) table.FindIndex(-1, name, -1, nullptr);
    for (int32_t i = 0; i < table.Count(); ++i) table.Index(i, 1);
    table.InsertName("added", -1);
  }
  SegmentManager segments;
  if (segments.Read(file)) {
    ++sound;
    Segment* current = segments.CurrentSegment();
    int32_t value;
    EXPECT_NE(current, nullptr);
    current->ReadInt32(0, &value);
    segments.NewSegment();
  } else {
    EXPECT_GT(segments.Error().length, 0);
  }
  // checksum cannot reach size_t(-1) here, so sound is returned, but the result still depends on
  // every byte read.
  return checksum == size_t(-1) ? -1 : sound;
}

// 5 means the file opened and all four sections read.
TEST(CorruptFiles, SoundFileReadsWhole) { EXPECT_EQ(read_all(sound_file()), 5); }

TEST(CorruptFiles, EveryTruncation) {
  Bytes sound = sound_file();
  // Every prefix of the file, from empty up to one byte short of whole.
  for (size_t size = 0; size < sound.size(); ++size) read_all(Bytes(sound.begin(), sound.begin() + size));
}

TEST(CorruptFiles, RandomDamage) {
  Bytes sound = sound_file();
  // Boundary values for 32-bit fields: zero, one, byte and 16-bit limits, the signed and unsigned
  // 32-bit extremes, and a value just below the top.
  const uint32_t edges[] = {0, 1, 0x7F, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF0};
  std::mt19937 random(2024);
  for (int round = 0; round < 2000; ++round) {
    Bytes damaged = sound;
    // One to four damages per round. Half overwrite one byte with a random value. The other half
    // write a boundary value little-endian where four bytes fit, and otherwise change nothing.
    for (int n = 1 + int(random() % 4); n > 0; --n) {
      size_t at = random() % damaged.size();
      if (random() % 2) {
        damaged[at] = uint8_t(random());
      } else if (at + 4 <= damaged.size()) {
        put_le32(&damaged[at], edges[random() % std::size(edges)]);
      }
    }
    read_all(damaged);
  }
}

}  // namespace
