// The arena: aligned, disjoint allocations of any size that stay put until
// Reset or Release, and blocks reused after Reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/Arena.h"

namespace {

struct Carved {
  char* at;
  size_t size;
  char fill;
};

// Allocates the sizes in turn, fills each with its own byte, then checks
// that every one is aligned and still holds its bytes (no overlap).
void carve_and_check(Arena& arena, const std::vector<size_t>& sizes) {
  std::vector<Carved> carved;
  for (size_t i = 0; i < sizes.size(); ++i) {
    auto* at = static_cast<char*>(arena.Allocate(sizes[i]));
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % alignof(std::max_align_t), 0u) << i;
    char fill = char('a' + i % 26);
    std::memset(at, fill, sizes[i]);
    carved.push_back({at, sizes[i], fill});
  }
  for (const Carved& c : carved)
    for (size_t k = 0; k < c.size; ++k) ASSERT_EQ(c.at[k], c.fill) << c.size;
}

TEST(Arena, AllocationsAreAlignedAndDisjoint) {
  // Small records, sizes that are not multiples of the alignment, records
  // that get blocks of their own, and enough to fill several blocks.
  std::vector<size_t> sizes;
  for (size_t i = 0; i < 5000; ++i) sizes.push_back(1 + i % 61);
  sizes.insert(sizes.begin() + 100, {20000, 65536, 200000, 0, 16385});
  Arena arena;
  carve_and_check(arena, sizes);
}

TEST(Arena, ResetAndReleaseLetItStartOver) {
  Arena arena;
  std::vector<size_t> sizes(3000, 40);
  sizes.push_back(100000);
  for (int round = 0; round < 3; ++round) {
    carve_and_check(arena, sizes);
    arena.Reset();
  }
  // After Reset the kept block serves again from its start.
  void* first = arena.Allocate(8);
  arena.Reset();
  EXPECT_EQ(arena.Allocate(8), first);
  arena.Release();
  carve_and_check(arena, sizes);
}

TEST(Arena, CopyTextEndsWithNul) {
  Arena arena;
  struct Case {
    std::string text;
  } cases[] = {{""}, {"a"}, {std::string("a\0b", 3)}, {std::string(30000, 'x')}};
  for (const Case& c : cases) {
    char* copy = arena.CopyText(c.text.data(), int32_t(c.text.size()));
    EXPECT_EQ(std::string(copy, c.text.size()), c.text);
    EXPECT_EQ(copy[c.text.size()], 0);
  }
}

}  // namespace
