// Keywords and their intake: words taken from the text outside markup tags,
// filtered against the stop words, stemmed, and counted once per stem.
#include "builtins/String/Keyword.h"

#include <cctype>

namespace strings {

namespace {

constexpr int32_t kTableBits = 12;
constexpr int32_t kTableSlots = 512;

// Most stems keep one or two word forms: their tables start with one bucket
// and one slot and double both as forms come.
KeywordTable* new_subkey_table() { return new KeywordTable(true, true, 0, 1, true); }

bool is_space(unsigned char c) { return c < 0x80 && std::isspace(c); }
bool is_punctuation(unsigned char c) { return c < 0x80 && std::ispunct(c); }

// Weights add as the 32-bit sums they always were, without overflowing.
int32_t add_weights(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// A new stem stays; a stem already held, or a stop word, is dropped.
void keyword_add(KeywordTable* table, const char* word, int32_t length) {
  auto* keyword = new Keyword(word, length, 0);
  if (!keyword->IsStopWord()) {
    keyword->Stem();
    if (!table->Find(keyword->text, keyword->length)) {
      table->Insert(keyword);
      return;
    }
  }
  delete keyword;
}

// The stem gains the weight and keeps the unstemmed word as a subkey; a new
// stem counts its first word twice, as it always has.
void keyword_add_weighted(KeywordTable* table, const char* word, int32_t length, int32_t weight) {
  auto* stem = new Keyword(word, length, weight);
  if (stem->IsStopWord()) {
    delete stem;
    return;
  }
  stem->Stem();
  Keyword* held = table->Find(stem->text, stem->length);
  if (held) {
    held->Merge(new Keyword(word, length, weight));
    delete stem;
  } else {
    stem->Merge(new Keyword(word, length, weight));
    table->Insert(stem);
  }
}

void take_word(KeywordTable* table, const char* word, int32_t length, int32_t weight) {
  if (weight == 0) keyword_add(table, word, length);
  else keyword_add_weighted(table, word, length, weight);
}

}  // namespace

Keyword::Keyword(const char* word, int32_t word_length, int32_t weight)
    : text(static_cast<char*>(tnProgram_Allocate(nullptr, word_length + 1))), length(0), weight(weight) {
  for (int32_t i = 0; i < word_length; i++) {
    auto c = static_cast<unsigned char>(word[i]);
    if (is_punctuation(c)) continue;
    text[length++] = char(c < 0x80 ? std::tolower(c) : c);
  }
  text[length] = '\0';
}

Keyword::~Keyword() {
  if (text) tnProgram_Free(nullptr, text);
  delete subkeys;
}

bool Keyword::IsStopWord() const { return is_stop_word(text, length); }

void Keyword::Stem() {
  length = porter_stem(text, length - 1) + 1;
  text[length] = '\0';
}

void Keyword::Merge(Keyword* other) {
  weight = add_weights(weight, other->weight);
  if (!subkeys) subkeys = new_subkey_table();
  if (Keyword* same = subkeys->Find(other->text, other->length)) {
    same->weight = add_weights(same->weight, other->weight);
    delete other;
  } else {
    subkeys->Insert(other);
  }
}

char* Keyword::TakeText() {
  char* taken = text;
  text = nullptr;
  return taken;
}

KeywordTable* new_keyword_table() { return new KeywordTable(true, true, kTableBits, kTableSlots); }

void keyword_scan(KeywordTable* table, const char* text, int32_t length, int32_t weight) {
  enum class State { Space, Word, Tag, SingleQuoted, DoubleQuoted };
  State state = State::Space;
  int32_t start = 0;
  for (int32_t i = 0; i < length; i++) {
    auto c = static_cast<unsigned char>(text[i]);
    switch (state) {
      case State::Space:
        if (c == '<') state = State::Tag;
        else if (!is_space(c)) start = i, state = State::Word;
        break;
      case State::Word:
        if (c == '<' || is_space(c)) {
          take_word(table, text + start, i - start, weight);
          state = c == '<' ? State::Tag : State::Space;
        }
        break;
      case State::Tag:
        if (c == '\'') state = State::SingleQuoted;
        else if (c == '"') state = State::DoubleQuoted;
        else if (c == '>') state = State::Space;
        break;
      case State::SingleQuoted:
        if (c == '\'') state = State::Tag;
        break;
      case State::DoubleQuoted:
        if (c == '"') state = State::Tag;
        break;
    }
  }
  if (state == State::Word) take_word(table, text + start, length - start, weight);
}

}  // namespace strings
