/*
 * Fills a SymbolTable, both case-sensitive and case-insensitive, with odd and generated names,
 * checks that each maps back to the number it was added with, then clears it and repeats the round
 * to show the table works again after Clear.
 */
#include "compiler/Symbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace compiler;

namespace {

// Number gives -1 for a name the table does not hold.
int32_t number_of(SymbolTable& table, const std::string& name) {
  return table.Number(table.Key(name.data(), int32_t(name.size())));
}

TEST(SymbolTable, NamesOfEverySizeKeepTheirNumbersThroughGrowthAndClear) {
  // Empty, short, a name with a NUL byte, one larger than a store block.
  const std::vector<std::string> odd = {"", "a", std::string("x\0y", 3), std::string(70000, 'n')};
  for (bool caseInsensitive : {false, true}) {
    SymbolTable table(caseInsensitive);
    for (int round = 0; round < 2; ++round) {
      std::vector<std::string> names = odd;
      // Suffixes of 0 to 89 'x' characters give names of many lengths; adding 7 keeps each number
      // apart from its index.
      for (int i = 0; i < 2000; ++i) names.push_back("name" + std::to_string(i) + std::string(size_t(i % 90), 'x'));
      for (size_t i = 0; i < names.size(); ++i) {
        SymbolKey key = table.Key(names[i].data(), int32_t(names[i].size()));
        ASSERT_EQ(table.Number(key), -1);
        EXPECT_EQ(table.Add(key, int32_t(i) + 7), int32_t(i) + 7);
      }
      EXPECT_EQ(table.Count(), int32_t(names.size()));
      for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(number_of(table, names[i]), int32_t(i) + 7) << i;
      // Without case, "NAME0" finds "name0", added at index 4 after the four odd names, so its
      // number is 4 + 7 = 11.
      EXPECT_EQ(number_of(table, "NAME0"), caseInsensitive ? int32_t(odd.size()) + 7 : -1);
      Symbol* first = table.First();
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(first->length, 0);
      EXPECT_EQ(first->name[0], '\0');
      table.Clear();
      EXPECT_EQ(table.Count(), 0);
      EXPECT_EQ(number_of(table, "a"), -1);
    }
  }
}

}  // namespace
