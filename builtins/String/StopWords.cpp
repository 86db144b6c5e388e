// The stop words that never become keywords, found by a perfect hash.
#include <cstdint>

#include "builtins/String/Keyword.h"
#include "framework/Hash.h"
#include "framework/String.h"

namespace strings {

namespace {

// An entry of the list: its bytes and their length without the terminator.
struct StopWord {
  const char* text;
  int32_t length;
};

// The length comes from the literal's array size minus its NUL.
template <size_t N>
constexpr StopWord word(const char (&text)[N]) {
  return {text, int32_t(N - 1)};
}

// In slot order of the hash below.
constexpr StopWord stop_words[] = {
    word("that"), word("or"),   word("if"),   word("you"),  word("was"),    word("as"),  word("by"),   word("which"),
    word("3"),    word("5"),    word("for"),  word("i"),    word("have"),   word("0"),   word("re"),   word("is"),
    word("he"),   word("this"), word("in"),   word("1"),    word("of"),     word("8"),   word("be"),   word("7"),
    word("your"), word("on"),   word("6"),    word("to"),   word("2"),      word("it"),  word("not"),  word("a"),
    word("her"),  word("his"),  word("are"),  word("with"), word("you're"), word("but"), word("from"), word("the"),
    word("4"),    word("and"),  word("9"),
};
// Slots above 42 are rejected in is_stop_word, so the list must hold exactly 43 entries.
static_assert(sizeof(stop_words) / sizeof(stop_words[0]) == 43);

// One row for each value of the hash's top six bits, h >> 26.
constexpr uint8_t displacement[64] = {0, 0,  0, 1,  10, 16, 0, 0,  0,  0,  0, 20, 20, 8,  0,  0,
                                      0, 1,  0, 0,  0,  0,  0, 5,  28, 0,  0, 0,  32, 0,  48, 0,
                                      36, 0, 32, 0, 0,  0,  33, 32, 56, 0,  1, 0,  48, 0,  2,  0,
                                      0, 43, 0, 48, 2,  58, 0, 0,  0,  0,  0, 0,  0,  0,  16, 0};

constexpr uint32_t kSeed = 254;

}  // namespace

// The hash ignores case and picks one candidate slot from its top six and low five bits; a slot
// past the list rejects at once, and otherwise the candidate must match in length and bytes
// without case, so a word that merely lands on a slot is still turned away.
bool is_stop_word(const char* text, int32_t length) {
  uint32_t h = lookup2_hash_nocase(text, uint32_t(length), kSeed);
  uint32_t slot = displacement[h >> 26] ^ (h & 31);
  if (slot > 42) return false;
  const StopWord& entry = stop_words[slot];
  return entry.length == length && compare_nocase(entry.text, text, uint32_t(length)) == 0;
}

}  // namespace strings
