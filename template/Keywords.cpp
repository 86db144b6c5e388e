// The 29 template keywords, found by a perfect hash over their names.
#include <cstring>

#include "framework/Hash.h"
#include "framework/String.h"
#include "template/Tokens.h"

namespace tmpl {

namespace {

// N counts the terminating NUL, so "exit" (char[5]) is stored with length 4.
template <size_t N>
constexpr TemplateKeyword row(int32_t token, const char (&name)[N]) {
  return {token, int32_t(N - 1), name};
}

// In the rows the hash gives them.
constexpr TemplateKeyword keywords[] = {
    row(EXIT, "exit"),       row(FOREACH, "foreach"),   row(ITEM, "item"),
    row(ITERATOR, "iterator"), row(TNTA, "tnta"),       row(GLOBAL, "global"),
    row(EXPR, "expr"),       row(VALUE, "value"),       row(WHILECONTINUE, "whilecontinue"),
    row(ON, "on"),           row(NAME, "name"),         row(COMMENT, "comment"),
    row(FOREACHSTOP, "foreachstop"), row(TARN, "tarn"), row(ELSE, "else"),
    row(PARAM, "param"),     row(EVAL, "eval"),         row(WHILESTOP, "whilestop"),
    row(ASSIGN, "assign"),   row(OFF, "off"),           row(WHILE, "while"),
    row(ELSEIF, "elseif"),   row(COMPRESSWHITESPACE, "compresswhitespace"), row(ARRAY, "array"),
    row(OUTPUT, "output"),   row(TNTE, "tnte"),         row(FOREACHCONTINUE, "foreachcontinue"),
    row(TNT, "tnt"),         row(IF, "if"),
};
// Lookup accepts slots 0 to 28, so the table must hold exactly 29 rows, each in the slot its hash
// gives.
static_assert(sizeof(keywords) / sizeof(keywords[0]) == 29);

// Indexed by the top five bits of the hash (h >> 27 is 0 to 31). The entry is XORed with the low
// four bits to give the slot.
constexpr uint8_t displacement[32] = {24, 1,  0, 19, 20, 0, 0, 0, 18, 0, 0, 5, 18, 21, 0, 17,
                                      0,  0,  0, 3,  0,  0, 0, 0, 12, 0, 0, 9, 0,  0,  16, 0};

}  // namespace

const TemplateKeyword* tcKeywordLookup::Lookup(const char* text, int32_t length) {
  // A negative length means text ends at a NUL.
  if (length < 0) length = int32_t(std::strlen(text));
  uint32_t h = lookup2_hash_nocase(text, uint32_t(length), 254);
  uint32_t slot = displacement[h >> 27] ^ (h & 15);
  // Slots past the last row belong to no keyword.
  if (slot > 28) return nullptr;
  const TemplateKeyword& keyword = keywords[slot];
  // Any text lands in some slot, so the row's name must match in length and in every letter,
  // ignoring case. Because the hash also ignores case, "IF" and "if" reach the same row.
  return keyword.length == length && compare_nocase(keyword.name, text, uint32_t(length)) == 0 ? &keyword : nullptr;
}

}  // namespace tmpl
