// M. F. Porter's suffix-stripping stemmer, in the form of his reference
// implementation: bli -> ble, logi -> log, and no stemming of one or two bytes.
#include <cstring>
#include <string_view>

#include "builtins/String/Keyword.h"

namespace strings {

namespace {

struct PorterStemmer {
  char* b;    // the word, stemmed in place
  int32_t k;  // index of its last byte
  int32_t j;  // end of the stem before the suffix that last matched

  bool Consonant(int32_t i) const {
    switch (b[i]) {
      case 'a': case 'e': case 'i': case 'o': case 'u': return false;
      case 'y': return i == 0 || !Consonant(i - 1);
      default: return true;
    }
  }

  // Vowel-consonant sequences in b[0..j].
  int32_t Measure() const {
    int32_t n = 0;
    int32_t i = 0;
    for (;; i++) {
      if (i > j) return n;
      if (!Consonant(i)) break;
    }
    i++;
    for (;;) {
      for (;; i++) {
        if (i > j) return n;
        if (Consonant(i)) break;
      }
      i++;
      n++;
      for (;; i++) {
        if (i > j) return n;
        if (!Consonant(i)) break;
      }
      i++;
    }
  }

  bool VowelInStem() const {
    for (int32_t i = 0; i <= j; i++)
      if (!Consonant(i)) return true;
    return false;
  }

  bool DoubleConsonant(int32_t i) const { return i >= 1 && b[i] == b[i - 1] && Consonant(i); }

  // Consonant-vowel-consonant ending at i, the last not w, x or y.
  bool CVC(int32_t i) const {
    if (i < 2 || !Consonant(i) || Consonant(i - 1) || !Consonant(i - 2)) return false;
    return b[i] != 'w' && b[i] != 'x' && b[i] != 'y';
  }

  bool Ends(std::string_view suffix) {
    int32_t length = int32_t(suffix.size());
    if (length > k + 1 || std::memcmp(b + k - length + 1, suffix.data(), size_t(length)) != 0) return false;
    j = k - length;
    return true;
  }

  void SetTo(std::string_view text) {
    std::memcpy(b + j + 1, text.data(), text.size());
    k = j + int32_t(text.size());
  }

  void Replace(std::string_view text) {
    if (Measure() > 0) SetTo(text);
  }

  // Plurals, -ed and -ing.
  void Step1ab() {
    if (b[k] == 's') {
      if (Ends("sses")) k -= 2;
      else if (Ends("ies")) SetTo("i");
      else if (b[k - 1] != 's') k--;
    }
    if (Ends("eed")) {
      if (Measure() > 0) k--;
    } else if ((Ends("ed") || Ends("ing")) && VowelInStem()) {
      k = j;
      if (Ends("at")) SetTo("ate");
      else if (Ends("bl")) SetTo("ble");
      else if (Ends("iz")) SetTo("ize");
      else if (DoubleConsonant(k)) {
        k--;
        if (b[k] == 'l' || b[k] == 's' || b[k] == 'z') k++;
      } else if (Measure() == 1 && CVC(k)) {
        SetTo("e");
      }
    }
  }

  void Step1c() {
    if (Ends("y") && VowelInStem()) b[k] = 'i';
  }

  // Rows of a suffix group: the first suffix that ends the word decides.
  struct Rule {
    std::string_view suffix;
    std::string_view replacement;
  };

  template <size_t N>
  void FirstOf(const Rule (&rules)[N]) {
    for (const Rule& rule : rules) {
      if (Ends(rule.suffix)) {
        Replace(rule.replacement);
        return;
      }
    }
  }

  // Double suffixes to single ones, by the next-to-last letter.
  void Step2() {
    switch (b[k - 1]) {
      case 'a': FirstOf({Rule{"ational", "ate"}, {"tional", "tion"}}); break;
      case 'c': FirstOf({Rule{"enci", "ence"}, {"anci", "ance"}}); break;
      case 'e': FirstOf({Rule{"izer", "ize"}}); break;
      case 'l': FirstOf({Rule{"bli", "ble"}, {"alli", "al"}, {"entli", "ent"}, {"eli", "e"}, {"ousli", "ous"}}); break;
      case 'o': FirstOf({Rule{"ization", "ize"}, {"ation", "ate"}, {"ator", "ate"}}); break;
      case 's': FirstOf({Rule{"alism", "al"}, {"iveness", "ive"}, {"fulness", "ful"}, {"ousness", "ous"}}); break;
      case 't': FirstOf({Rule{"aliti", "al"}, {"iviti", "ive"}, {"biliti", "ble"}}); break;
      case 'g': FirstOf({Rule{"logi", "log"}}); break;
      default: break;
    }
  }

  // -ic-, -full, -ness and the like, by the last letter.
  void Step3() {
    switch (b[k]) {
      case 'e': FirstOf({Rule{"icate", "ic"}, {"ative", ""}, {"alize", "al"}}); break;
      case 'i': FirstOf({Rule{"iciti", "ic"}}); break;
      case 'l': FirstOf({Rule{"ical", "ic"}, {"ful", ""}}); break;
      case 's': FirstOf({Rule{"ness", ""}}); break;
      default: break;
    }
  }

  // -ant, -ence and the like, removed when m > 1.
  void Step4() {
    bool matched = false;
    switch (b[k - 1]) {
      case 'a': matched = Ends("al"); break;
      case 'c': matched = Ends("ance") || Ends("ence"); break;
      case 'e': matched = Ends("er"); break;
      case 'i': matched = Ends("ic"); break;
      case 'l': matched = Ends("able") || Ends("ible"); break;
      case 'n': matched = Ends("ant") || Ends("ement") || Ends("ment") || Ends("ent"); break;
      case 'o': matched = (Ends("ion") && j >= 0 && (b[j] == 's' || b[j] == 't')) || Ends("ou"); break;
      case 's': matched = Ends("ism"); break;
      case 't': matched = Ends("ate") || Ends("iti"); break;
      case 'u': matched = Ends("ous"); break;
      case 'v': matched = Ends("ive"); break;
      case 'z': matched = Ends("ize"); break;
      default: break;
    }
    if (matched && Measure() > 1) k = j;
  }

  // A final -e, and -ll to -l.
  void Step5() {
    j = k;
    if (b[k] == 'e') {
      int32_t m = Measure();
      if (m > 1 || (m == 1 && !CVC(k - 1))) k--;
    }
    if (b[k] == 'l' && DoubleConsonant(k) && Measure() > 1) k--;
  }
};

}  // namespace

int32_t porter_stem(char* word, int32_t k) {
  if (k <= 1) return k;
  PorterStemmer stemmer{word, k, 0};
  stemmer.Step1ab();
  if (stemmer.k > 0) {
    stemmer.Step1c();
    stemmer.Step2();
    stemmer.Step3();
    stemmer.Step4();
    stemmer.Step5();
  }
  return stemmer.k;
}

}  // namespace strings
