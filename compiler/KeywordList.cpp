/*
 * Keyword tables for attribute values, and the parsing that turns a word list into a bit mask.
 * ParseKeywordList splits the text on whitespace, commas and double quotes, finds each word in a
 * table without regard to case, and sets or clears that row's bits in the caller's value.
 * ApplyStandardOutputLevel runs the STANDARDOUTPUTLEVEL table and applies the result as the output
 * level only when every word was accepted.
 */
#include "compiler/KeywordList.h"

#include "compiler/CompilerParser.h"
#include "framework/Hash.h"

namespace compiler {

// The length comes from sizeof on the string literal minus its terminator; for example, "html"
// gives 4.
#define WORD(name, bits, set, noEffect) {name, int32_t(sizeof(name) - 1), bits, set, noEffect}

const KeywordFlag standard_output_keywords[] = {
  WORD("html", 1, 1, 0), WORD("text", 2, 1, 0), WORD("compresswhitespace", 4, 1, 0), {},
};
const KeywordFlag error_output_keywords[] = {
  WORD("runtime", 1, 1, 0), WORD("expression", 0, 1, 1), WORD("syntax", 0, 1, 1), {},
};
const KeywordFlag interpret_keywords[] = {
  WORD("html_expressions", 1, 1, 0), WORD("tags", 0, 1, 1), WORD("macros", 0, 1, 1), {},
};
const KeywordFlag tag_error_keywords[] = {
  WORD("fatal", 2, 1, 0), WORD("nonfatal", 2, 0, 0), WORD("display", 1, 1, 0),
  WORD("nodisplay", 1, 0, 0), {},
};

#undef WORD

namespace {

inline bool ends_word(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ',' ||
         c == '"';
}

}  // namespace

int32_t CompilerParser::ParseKeywordList(int32_t* result, const char* text, int32_t length,
                                         const KeywordFlag* table, const char* listName) {
  // Per-row use counts. Each table here has at most four named rows before its null row, so eight
  // slots are enough.
  int32_t uses[8] = {};
  int32_t failure = 0;
  int32_t i = 0;
  while (i < length) {
    while (i < length && ends_word(text[i])) i++;
    int32_t start = i;
    while (i < length && !ends_word(text[i])) i++;
    // An empty word can only occur after trailing separators at the end of the text, so it ends
    // the list.
    if (i == start) break;
    const char* word = text + start;
    int32_t wordLength = i - start;
    std::string_view piece = text_piece(word, wordLength);
    int32_t row = 0;
    while (table[row].name &&
           !(table[row].length == wordLength && compare_nocase(table[row].name, word, uint32_t(wordLength)) == 0))
      row++;
    const KeywordFlag& flag = table[row];
    // Only the first failure is reported. An unknown word is skipped without touching the result,
    // and later unknown words are passed over silently.
    if (!flag.name) {
      if (!failure)
        failure = Report<Diag::UnknownKeyword>(piece, listName);
      continue;
    }
    // A repeated word is reported but its bits are still applied. With the tag error table, "fatal
    // nonfatal" uses two different rows, so no repeat is reported, and the value ends with bit 2
    // cleared.
    if (uses[row]++ && !failure)
      failure = Report<Diag::KeywordTwice>(piece, listName);
    if (flag.noEffect && !failure)
      failure = Report<Diag::KeywordHasNoEffect>(piece, listName);
    *result = flag.set ? (*result | flag.bits) : (*result & ~flag.bits);
  }
  return failure;
}

int32_t CompilerParser::ApplyStandardOutputLevel(const char* text, int32_t length) {
  int32_t level = 0;
  int32_t failure = ParseKeywordList(&level, text, length, standard_output_keywords,
                                     "STANDARDOUTPUTLEVEL");
  // The parsed level is kept in currentOutputLevel even on failure; it is applied through
  // SetOutputLevel only when the list parsed cleanly. For example, "html, TEXT" gives 1 | 2 = 3.
  currentOutputLevel = level;
  if (!failure) SetOutputLevel(level);
  return failure;
}

}  // namespace compiler
