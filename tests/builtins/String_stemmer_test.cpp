// The stemmer against an independent Porter stemmer (NLTK's, in the mode that
// follows Porter's reference implementation) over an English word list.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "builtins/String/Keyword.h"

namespace {

// porter_stem works in place on the buffer, given the index of the last character, and returns the
// index of the stem's last character. For "cats" it gets 3 and returns 2, so the stem is "cat".
std::string stem(std::string word) {
  int32_t k = strings::porter_stem(word.data(), int32_t(word.size()) - 1);
  return word.substr(0, size_t(k + 1));
}

// Reads "word<TAB>stem" lines the reference prints for every lower-case word.
std::map<std::string, std::string> reference_stems() {
  // The Python program sits inside shell single quotes for popen. The C "\\t" becomes \t in
  // Python, and only all-lower-case alphabetic dictionary words are printed, one "word<TAB>stem"
  // per line.
  const char* script =
      "/usr/bin/python3 -c '"
      "import re\n"
      "from nltk.stem.porter import PorterStemmer\n"
      "p = PorterStemmer(mode=PorterStemmer.MARTIN_EXTENSIONS)\n"
      "for w in open(\"/usr/share/dict/words\"):\n"
      "  w = w.strip()\n"
      "  if re.fullmatch(\"[a-z]+\", w): print(w + \"\\t\" + p.stem(w))\n"
      "'";
  std::map<std::string, std::string> stems;
  FILE* pipe = popen(script, "r");
  // An empty map on a failed popen leads to the caller's size check, which names what the test
  // needs.
  if (!pipe) return stems;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    size_t tab = text.find('\t');
    if (tab == std::string::npos) continue;
    // The stem runs from after the tab to before the newline. When a line has no newline, find
    // gives npos, the length wraps to a huge value, and substr takes the rest of the line.
    stems[text.substr(0, tab)] = text.substr(tab + 1, text.find('\n') - tab - 1);
  }
  pclose(pipe);
  return stems;
}

// These pairs cover each step of the algorithm. Some inputs such as "valenci" or "formaliti" are
// not words but forms that earlier steps produce, so later steps are tested on their own.
TEST(Stemmer, KnownStems) {
  const std::pair<const char*, const char*> cases[] = {
      {"caresses", "caress"}, {"ponies", "poni"},     {"ties", "ti"},         {"caress", "caress"},
      {"cats", "cat"},        {"feed", "feed"},       {"agreed", "agre"},     {"plastered", "plaster"},
      {"bled", "bled"},       {"motoring", "motor"},  {"sing", "sing"},       {"conflated", "conflat"},
      {"troubled", "troubl"}, {"sized", "size"},      {"hopping", "hop"},     {"tanned", "tan"},
      {"falling", "fall"},    {"hissing", "hiss"},    {"fizzed", "fizz"},     {"failing", "fail"},
      {"filing", "file"},     {"happy", "happi"},     {"sky", "sky"},         {"relational", "relat"},
      {"conditional", "condit"}, {"rational", "ration"}, {"valenci", "valenc"}, {"digitizer", "digit"},
      {"conformabli", "conform"}, {"radicalli", "radic"}, {"differentli", "differ"}, {"vileli", "vile"},
      {"analogousli", "analog"}, {"vietnamization", "vietnam"}, {"predication", "predic"},
      {"operator", "oper"},   {"feudalism", "feudal"}, {"decisiveness", "decis"}, {"hopefulness", "hope"},
      {"callousness", "callous"}, {"formaliti", "formal"}, {"sensitiviti", "sensit"}, {"sensibiliti", "sensibl"},
      {"triplicate", "triplic"}, {"formative", "form"}, {"formalize", "formal"}, {"electriciti", "electr"},
      {"electrical", "electr"}, {"hopeful", "hope"},   {"goodness", "good"},   {"revival", "reviv"},
      {"allowance", "allow"},  {"inference", "infer"}, {"airliner", "airlin"}, {"gyroscopic", "gyroscop"},
      {"adjustable", "adjust"}, {"defensible", "defens"}, {"irritant", "irrit"}, {"replacement", "replac"},
      {"adjustment", "adjust"}, {"dependent", "depend"}, {"adoption", "adopt"}, {"homologou", "homolog"},
      {"communism", "commun"}, {"activate", "activ"},  {"angulariti", "angular"}, {"homologous", "homolog"},
      {"effective", "effect"}, {"bowdlerize", "bowdler"}, {"probate", "probat"}, {"rate", "rate"},
      {"cease", "ceas"},       {"controll", "control"}, {"roll", "roll"},     {"relate", "relat"},
      {"us", "us"},            {"is", "is"},            {"a", "a"},           {"its", "it"},
      {"archaeology", "archaeolog"}, {"generalization", "gener"},
  };
  for (auto [word, expected] : cases) EXPECT_EQ(stem(word), expected) << word;
}

TEST(Stemmer, AgreesWithTheReferenceOverTheWordList) {
  std::map<std::string, std::string> stems = reference_stems();
  // A small map means the reference could not run, so this stops the test before it reports a
  // misleading zero differences.
  ASSERT_GT(stems.size(), 50000u) << "needs /usr/bin/python3 with NLTK and /usr/share/dict/words";
  int differences = 0;
  for (const auto& [word, expected] : stems) {
    std::string ours = stem(word);
    // Only the first twenty differences are reported one by one; the count still covers every
    // word.
    if (ours != expected && ++differences <= 20) ADD_FAILURE() << word << ": " << ours << " (reference " << expected << ")";
  }
  EXPECT_EQ(differences, 0);
}

}  // namespace
