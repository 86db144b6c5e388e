/*
 * Checks the three fixed tables the compiler looks tags, attributes and operators up in; each Find
 * takes a pointer and a length and returns the matching row or null. Tag names are tried in lower
 * and upper case, their ids are checked against their position in one list, and rows are checked
 * for counts, class and the names messages print. Attribute and operator rows are spot-checked,
 * including synonyms that share an id, and each table is probed with near misses.
 */
#include <gtest/gtest.h>

#include <string>

#include "compiler/AttributeLookup.h"
#include "compiler/OperatorLookup.h"
#include "compiler/TagLookup.h"

using namespace compiler;

namespace {

// Only ASCII a to z change, by subtracting 32; every other byte passes through.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

TEST(TagLookup, EveryNameInAnyCase) {
  const char* names[] = {
      "tnif", "tnelse", "tnimport", "tnimportstop", "tnexport", "tnassign", "tneval", "tnhide",
      "tnpop", "tnpopstop", "tnpopdelete", "tnsmtp", "tnwhile", "tnwhilestop", "tncall",
      "tncallstop", "tnfunction", "tnfuncreturn", "tnelseif", "tncommerce", "tncommercestop",
      "tncomment", "tndo", "tnlockfile", "tnlocalized", "tnlocalized-token", "tnlocalized-text",
      "tnexit", "tnopen", "tnclose", "tnskip", "tngo", "tnprimary", "tnfind", "tnsetindex",
      "tnupdate", "tndelete", "tnundelete", "tnadd", "tnmakeindex", "tnpack", "tnreindex",
      "tncreate", "tnrevealstructure", "tnopenview", "tncloseview", "tnquery", "tnfilter", "tarn",
      "tnassignarray", "tndimension", "tnmember", "tncommit", "tnrollback", "tninclude",
      "tntransact", "tnreference", "tnreferencearray", "tndbcommand", "tncapture", "tnifdef",
      "tnifndef", "expression", "tnimportcontinue", "tnpopcontinue", "tnwhilecontinue",
      "tncallcontinue", "tncommercecontinue", "tnforeach", "tnforeachstop", "tnforeachcontinue",
      "tnfor", "tnforstop", "tnforcontinue", "tnassembly"};
  TagLookup lookup;
  // id counts up with the list, so each name's id is its index: tnif is 0 and tnassembly, the
  // last, is 74. entry->name is the lowercase table name for both spellings.
  uint32_t id = 0;
  for (const char* name : names) {
    std::string text = name;
    for (const std::string& form : {text, upper(text)}) {
      const TagEntry* entry = lookup.Find(form.data(), int32_t(form.size()));
      ASSERT_NE(entry, nullptr) << form;
      EXPECT_EQ(entry->id, id) << form;
      EXPECT_STREQ(entry->name, name);
    }
    id++;
  }
  // The longer spelling finds the tnfuncreturn row, id 17, as a second name for it.
  const TagEntry* alias = lookup.Find("TnFUNCTIONRETURN", 16);
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(alias->id, 17u);
}

TEST(TagLookup, RowsCarryTheirCounts) {
  TagLookup lookup;
  // TnEXIT has -1 for both counts, the only such row among these cases.
  struct Case {
    const char* name;
    uint32_t tagClass;
    int32_t first, second;
  } cases[] = {{"TnCALL", 2, 2, 8}, {"TnSMTP", 2, 3, 6}, {"TnEXIT", 0, -1, -1}, {"Tarn", 2, 0, 6}};
  for (const Case& c : cases) {
    const TagEntry* entry = lookup.Find(c.name, int32_t(std::string(c.name).size()));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->tagClass, c.tagClass);
    EXPECT_EQ(entry->firstCount, c.first);
    EXPECT_EQ(entry->secondCount, c.second);
  }
}

TEST(TagLookup, MissesAndLongNames) {
  TagLookup lookup;
  // Prefixes, names one or more characters too long, an underscore where the table has a hyphen,
  // the empty name and a byte above 127 all miss.
  for (const char* name : {"tn", "tnifx", "tni", "div", "tnlocalized_text", "tnrevealstructures",
                           "tnrevealstructurexx", "", "t\xc9if"})
    EXPECT_EQ(lookup.Find(name, int32_t(std::string(name).size())), nullptr) << name;
  // 5000 characters is far longer than any table name, and Find has to give null rather than fail.
  std::string huge(5000, 'a');
  EXPECT_EQ(lookup.Find(huge.data(), int32_t(huge.size())), nullptr);
  // The table name padded with a NUL is not the name.
  EXPECT_EQ(lookup.Find("tnif\0", 5), nullptr);
}

// The names that messages write are the lookup names in their own case.
TEST(TagLookup, MessageNamesFindTheirTag) {
  TagLookup lookup;
  // tag_name gives the spelling messages use, such as TnFOR; comparing in upper case checks that
  // it differs from the table name only in letter case. Ids outside 0 to tag_count - 1 give null.
  for (int32_t id = 0; id < tag_count; id++) {
    std::string name = tag_name(id);
    const TagEntry* entry = lookup.Find(name.data(), int32_t(name.size()));
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->id, uint32_t(id)) << name;
    EXPECT_EQ(upper(entry->name), upper(name));
  }
  EXPECT_STREQ(tag_name(Tag_For), "TnFOR");
  EXPECT_STREQ(tag_name(Tag_LocalizedText), "TnLOCALIZED-TEXT");
  EXPECT_STREQ(tag_name(Tag_FunctionReturn), "TnFUNCTIONRETURN");
  EXPECT_EQ(tag_name(-1), nullptr);
  EXPECT_EQ(tag_name(tag_count), nullptr);
}

TEST(AttributeLookup, NamesAndSynonyms) {
  // Synonyms share an id: EXPR and expression are 0, errormessage and errormessage_prefix 31,
  // USERNAME and index 22, to and member 21, method and metamethod 17. "errormessage_prefixx" and
  // "exp" show a name has to match in full, neither longer nor shorter.
  AttributeLookup lookup;
  struct Case {
    const char* name;
    uint32_t id;
  } cases[] = {{"EXPR", 0}, {"Expr", 0}, {"expression", 0}, {"errormessage", 31},
               {"errormessage_prefix", 31}, {"ERRORMESSAGE_SUFFIX", 32}, {"disable-logging", 68},
               {"port", 69}, {"USERNAME", 22}, {"index", 22}, {"to", 21}, {"member", 21},
               {"method", 17}, {"metamethod", 17}, {"expr_type", 41}, {"content-type", 42},
               {"standardoutputlevel", 28}, {"certpass", 57}, {"name", 1}};
  for (const Case& c : cases) {
    const AttributeEntry* entry = lookup.Find(c.name, int32_t(std::string(c.name).size()));
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_EQ(entry->id, c.id) << c.name;
  }
  for (const char* name : {"href", "names", "errormessage_prefixx", "", "exp"})
    EXPECT_EQ(lookup.Find(name, int32_t(std::string(name).size())), nullptr) << name;
}

TEST(OperatorLookup, Rows) {
  // Precedence, arity and class come from the row: "[" and "]" are separate rows with their own
  // ids and arity 1, and "call" and "," have arity 0. Names match in any case, as "Or" and
  // "ISNULL" show, while "&&" and "=" are not in the table.
  OperatorLookup lookup;
  struct Case {
    const char* name;
    uint32_t id;
    int32_t precedence, arity, operatorClass;
  } cases[] = {{"mod", 0, 6, 2, 1},   {"EQ", 4, 3, 2, 3},     {"+", 5, 4, 2, 1},
               {"-", 6, 4, 2, 1},     {",", 9, 1, 0, 0},      {"--", 10, 8, 1, 1},
               {"$", 14, 4, 2, 2},    {"Or", 17, 2, 2, 3},    {"And", 19, 2, 2, 3},
               {"[", 22, 8, 1, 0},    {"]", 3, 2, 1, 0},      {"not", 30, 7, 1, 3},
               {"ISNULL", 31, 7, 1, 3}, {"call", 35, 0, 0, 0}, {":", 37, 8, 1, 0},
               {"bitxor", 16, 4, 2, 1}, {"ecin", 25, 3, 2, 2}, {"fmt", 2, 6, 2, 2}};
  for (const Case& c : cases) {
    const OperatorEntry* entry = lookup.Find(c.name, int32_t(std::string(c.name).size()));
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_EQ(entry->id, c.id) << c.name;
    EXPECT_EQ(entry->precedence, c.precedence) << c.name;
    EXPECT_EQ(entry->arity, c.arity) << c.name;
    EXPECT_EQ(entry->operatorClass, c.operatorClass) << c.name;
  }
  for (const char* name : {"bitxors", "x", "=", "&&", "", "andalso"})
    EXPECT_EQ(lookup.Find(name, int32_t(std::string(name).size())), nullptr) << name;
}

}  // namespace
