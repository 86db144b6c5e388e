// The assembler's hashed name tables: exact-byte lookups, growth from
// nothing to many names, and Clear.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler/PlaceHolder.h"
#include "framework/Arena.h"

using assembler::PlaceHolderTable;
using assembler::ResolvablePlaceHolder;

namespace {

// Passes the byte count along with the data, so the empty name and names holding a NUL byte are
// looked up by length rather than by a terminator.
ResolvablePlaceHolder* find(const PlaceHolderTable& table, const std::string& name) {
  return table.Find(name.data(), int32_t(name.size()));
}

// Checks that the name is absent before adding it, hashing it with HashOf over the same bytes. It
// then checks that the stored copy matches byte for byte, is followed by a NUL and records the
// full length. An ASSERT here only returns from this helper, so the calling test goes on.
void add(PlaceHolderTable& table, const std::string& name, int32_t value) {
  ASSERT_EQ(find(table, name), nullptr) << name;
  ResolvablePlaceHolder* added =
      table.Add(name.data(), int32_t(name.size()), value, PlaceHolderTable::HashOf(name.data(), int32_t(name.size())));
  EXPECT_EQ(std::string(added->name, name.size()), name);
  EXPECT_EQ(added->name[name.size()], 0);
  EXPECT_EQ(added->length, int32_t(name.size()));
}

TEST(PlaceHolderTable, FindsExactlyTheNamesAdded) {
  Arena arena;
  PlaceHolderTable table(&arena);
  EXPECT_EQ(find(table, "a"), nullptr);  // nothing allocated yet
  struct Case {
    std::string name;
    int32_t value;
  } cases[] = {{"a", 1}, {"A", 2}, {"ab", 3}, {"", 4}, {std::string("a\0", 2), 5}, {"s_10", 6}, {"s_1", 7}};
  for (const Case& c : cases) add(table, c.name, c.value);
  for (const Case& c : cases) {
    ResolvablePlaceHolder* found = find(table, c.name);
    ASSERT_NE(found, nullptr) << c.name;
    EXPECT_EQ(found->value, c.value) << c.name;
  }
  // Each absent name is one byte, one letter case or one length away from a name that was added.
  for (const char* absent : {"b", "aB", "abc", "s_", "s_100", "S_1"}) EXPECT_EQ(find(table, absent), nullptr) << absent;
  EXPECT_EQ(table.Count(), 7);
}

TEST(PlaceHolderTable, GrowsAndClears) {
  Arena arena;
  PlaceHolderTable table(&arena);
  constexpr int32_t count = 20000;
  // 20000 distinct names make the table grow many times from empty.
  for (int32_t i = 0; i < count; ++i) add(table, "l_" + std::to_string(i), i);
  EXPECT_EQ(table.Count(), count);
  for (int32_t i = 0; i < count; ++i) {
    ResolvablePlaceHolder* found = find(table, "l_" + std::to_string(i));
    ASSERT_NE(found, nullptr) << i;
    ASSERT_EQ(found->value, i);
  }
  // l_20000 is one past the last name added.
  EXPECT_EQ(find(table, "l_" + std::to_string(count)), nullptr);
  // After Clear, the same name can be added again with a new value.
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(find(table, "l_0"), nullptr);
  add(table, "l_0", 9);
  EXPECT_EQ(find(table, "l_0")->value, 9);
}

}  // namespace
