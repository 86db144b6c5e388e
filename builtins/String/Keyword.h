// Keywords of TNBString: word stems with weights, the tables that collect them
// from page text, and the stop words and stemmer they pass through.
#pragma once

#include <cstdint>

#include "builtins/binding/BuiltinLibrary.h"
#include "framework/HashTable.h"
#include "framework/SplayTree.h"

namespace strings {

struct Keyword;
using KeywordTable = HashTable<Keyword>;

// A word (or stem) with its weight; its text is a host block allocated with no
// program, NUL-terminated, and null once a result variable took it over.
struct Keyword {
  char* text;
  int32_t length;
  int32_t weight;
  KeywordTable* subkeys = nullptr;  // unstemmed forms of this stem, owning

  // The word's bytes without ASCII punctuation, letters lower-cased.
  Keyword(const char* word, int32_t word_length, int32_t weight);
  Keyword(const Keyword&) = delete;
  Keyword& operator=(const Keyword&) = delete;
  ~Keyword();

  bool IsStopWord() const;
  void Stem();
  // Adds other's weight and keeps other as a subkey (or adds to the equal one,
  // deleting other).
  void Merge(Keyword* other);
  // Hands the text to the caller, who frees it or gives it to the host.
  char* TakeText();
};

// A table of keywords as every keyword builtin builds it: owning, hashing
// without case, comparing exact bytes.
KeywordTable* new_keyword_table();

// Takes the words of text outside markup into the table: plainly when weight is
// 0, else with the weighted intake.
void keyword_scan(KeywordTable* table, const char* text, int32_t length, int32_t weight);

// Porter's stemmer in place on lower-case bytes word[0..k]; the new last index.
int32_t porter_stem(char* word, int32_t k);

// The fixed stop-word list: nonzero when text is one of its words (without case).
bool is_stop_word(const char* text, int32_t length);

}  // namespace strings

template <>
struct HashTableKey<strings::Keyword> {
  static const char* Text(strings::Keyword* item) { return item->text; }
  static int32_t Length(strings::Keyword* item) { return item->length; }
  static constexpr HashKeyOrder order = HashKeyOrder::Bytes;
};

// Ordered by weight, heaviest first: the key is compared three-way against the
// item's weight, never by a subtraction that could overflow.
template <>
struct SplayTreeKey<strings::Keyword, int> {
  static int Of(strings::Keyword* item) { return item->weight; }
  static int Compare(int key, strings::Keyword* item) { return (item->weight > key) - (item->weight < key); }
};
