// TNBString through the test host: its table, the byte-string builtins from
// tables of cases, and keyword extraction on real text.
#include <dlfcn.h>
#include <stdlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "framework/SplayTree.h"
#include "framework/Variable.h"
#include "tests/support/RunProgram.h"
#include "tests/host/TestHost.h"

namespace {

using testhost::Arguments;
using testhost::Program;

// The library file the engine loads, used by the fixture, the table check and the page compile.
const std::string library = std::string(TARN_LIB_DIR) + "/TNBString.so";

using Value = std::variant<std::string, int32_t>;

struct StringTest : testing::Test {
  // Initialised when the fixture is constructed, before SetUp loads the library, so memory the
  // library takes at load time is covered by the TearDown check.
  int64_t blocks = testhost::outstanding_blocks();
  Program program;
  void SetUp() override { ASSERT_EQ(program.Load(library), 1) << program.Error(); }
  void TearDown() override {
    program.End();
    EXPECT_EQ(testhost::outstanding_blocks(), blocks) << "host memory left behind";
  }

  // Strings become text arguments and integers become integer arguments. A null result returns
  // "<no such function>", so a missing function fails the comparison with readable output.
  std::string Call(const std::string& function, const std::vector<Value>& values) {
    Arguments arguments;
    for (const Value& value : values) {
      if (auto* text = std::get_if<std::string>(&value)) arguments.Text(*text);
      else arguments.Integer(std::get<int32_t>(value));
    }
    Variable* result = program.Call(function, arguments);
    if (!result) return "<no such function>";
    const String& text = result->Value();
    return std::string(text.CStr(), size_t(text.length));
  }
};

// An array variable [1..n] of texts.
Variable* array_of(const std::vector<std::string>& texts) {
  // Elements sit at indices 1 to n in the order given; the caller releases the returned array.
  auto* array = new Variable("", 0);
  for (size_t i = 0; i < texts.size(); i++) {
    auto* element = new Variable("", 0, texts[i].data(), int32_t(texts[i].size()));
    array->SetElement(AggregateIndex(int32_t(i + 1)), element);
    element->Release();
  }
  return array;
}

std::string text_of(Variable* variable) {
  const String& text = variable->Value();
  return std::string(text.CStr(), size_t(text.length));
}

std::vector<std::string> elements_of(Variable* array) {
  std::vector<std::string> texts;
  for (int32_t i = 1; i <= array->Array_Max(); i++) {
    Variable* element = array->Element(AggregateIndex(i), 0);
    texts.push_back(element ? text_of(element) : "<none>");
  }
  return texts;
}

TEST_F(StringTest, TableAsLoadersSeeIt) {
  // RTLD_NOLOAD returns a handle only if the library is already resident, which it is after
  // SetUp's Load. The test thus sees the table the loaded copy exposes.
  void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr);
  auto table = reinterpret_cast<const BuiltinFunctionTable* (*)()>(dlsym(module, "tarn_function_table"))();
  const char* names[] = {"rtrim", "ltrim", "trim", "isspace", "isalpha", "isupper", "islower", "isdigit", "isxdigit",
                         "isalnum", "ispunct", "isgraph", "iscntrl", "isascii", "isprint", "asciivalue", "asciichar",
                         "substring", "substring_var", "toupper", "tolower", "len", "len_var", "padl", "padr",
                         "gettoken", "glosub", "glosub_array", "indexof", "indexofi", "tokenize", "keyword_extract",
                         "keyword_in", "keyword_extract_merge_init", "keyword_extract_merge",
                         "keyword_extract_merge_results"};
  int32_t count = 0;
  for (const BuiltinFunction* f = table->functions; f->name; f++, count++) {
    // Stops the walk from reading names past the 36 listed if the table's terminating row were
    // missing.
    ASSERT_LT(count, 36);
    EXPECT_STREQ(f->name, names[count]);
    EXPECT_EQ(f->nameLength, int32_t(std::strlen(names[count])));
    EXPECT_EQ(reinterpret_cast<void*>(f->function), dlsym(module, ("bi_" + std::string(f->name)).c_str())) << f->name;
  }
  EXPECT_EQ(count, 36);
  // Index 18 is substring_var; its first parameter must be by reference, with the stored name
  // length listed.
  const BuiltinFunction& substring_var = table->functions[18];
  EXPECT_STREQ(substring_var.parameters[0].name, "string_var");
  EXPECT_EQ(substring_var.parameters[0].nameLength, 6);
  EXPECT_EQ(substring_var.parameters[0].byReference, 1);
  EXPECT_EQ(table->functions[28].parameters[1].byReference, 1);  // indexof's &haystack
  // Index 33 is keyword_extract_merge_init, which takes no arguments and has no parameter array.
  EXPECT_EQ(table->functions[33].parameterCount, 0);
  EXPECT_EQ(table->functions[33].parameters, nullptr);
}

struct Case {
  const char* function;
  std::vector<Value> arguments;
  std::string expected;
};

TEST_F(StringTest, ByteStringBuiltins) {
  // 0xA0 bytes around the letter are not ASCII whitespace, so trim must leave this text as it is.
  const std::string nbsp_a = "\xA0" "a\xA0";
  // Notable rules in these cases: the empty text passes isdigit, and asciichar takes its value mod
  // 256 (321 gives 65, "A"). substring counts from 1 and clamps, so a start of 0 acts as 1 and -5
  // with INT32_MAX returns the whole text. Padding uses only the first pad character and never
  // truncates. gettoken counts empty tokens. glosub replaces left to right without rescanning
  // ("aaa" gives "ba"). indexof returns a 1-based position, with 0 for not found or a start of 0.
  const Case cases[] = {
      {"trim", {"   "}, ""},
      {"trim", {" \t a b \r\n"}, "a b"},
      {"ltrim", {" a "}, "a "},
      {"rtrim", {" a "}, " a"},
      {"trim", {nbsp_a}, nbsp_a},
      {"isdigit", {""}, "1"},
      {"isdigit", {"0129"}, "1"},
      {"isdigit", {"12a"}, "0"},
      {"isalpha", {"caf\xE9"}, "0"},
      {"isalpha", {"Cafe"}, "1"},
      {"isupper", {"AB"}, "1"},
      {"islower", {"aB"}, "0"},
      {"isxdigit", {"09afAF"}, "1"},
      {"isalnum", {"a1"}, "1"},
      {"ispunct", {"!?"}, "1"},
      {"isgraph", {"a b"}, "0"},
      {"isprint", {"a b"}, "1"},
      {"iscntrl", {"\t\n"}, "1"},
      {"isspace", {" \t\v\f\r\n"}, "1"},
      {"isascii", {"abc\x7F"}, "1"},
      {"isascii", {"ab\x80"}, "0"},
      {"asciivalue", {"A"}, "65"},
      {"asciivalue", {"\xFF"}, "255"},
      {"asciivalue", {"AB"}, "0"},
      {"asciichar", {321}, "A"},
      {"substring", {"abcdef", 0, 3}, "abc"},
      {"substring", {"abc", 5, 2}, ""},
      {"substring", {"abc", 2, 0}, ""},
      {"substring", {"abc", 2, 10}, "bc"},
      {"substring", {"abc", 3, 1}, "c"},
      {"substring", {"abc", -5, 2147483647}, "abc"},
      {"toupper", {"mixed Case \xE9"}, "MIXED CASE \xE9"},
      {"tolower", {"MIXED"}, "mixed"},
      {"toupper", {""}, ""},
      {"len", {"abcd"}, "4"},
      {"padl", {"7", 3, "0"}, "007"},
      {"padl", {"1234", 3, "0"}, "1234"},
      {"padr", {"ab", 4, "xyz"}, "abxx"},
      {"padl", {"ab", 4, ""}, "ab"},
      {"padr", {"ab", -1, "x"}, "ab"},
      {"gettoken", {"a,b,,c", ",", 3}, ""},
      {"gettoken", {"a,b,,c", ",", 4}, "c"},
      {"gettoken", {"a;b,c", ";,", 2}, "b"},
      {"gettoken", {"a;b,c", ";,", 5}, ""},
      {"gettoken", {"a;b,c", ";,", 0}, ""},
      {"gettoken", {"a,b", "", 1}, "a,b"},
      {"glosub", {"aaa", "aa", "b"}, "ba"},
      {"glosub", {"abc", "x", "y"}, "abc"},
      {"glosub", {"abc", "", "y"}, "abc"},
      {"glosub", {"a-b-c", "-", "--"}, "a--b--c"},
      {"glosub", {std::string(600, 'x'), "x", "yy"}, std::string(1200, 'y')},
      {"indexof", {"c", "abcabc", 4}, "6"},
      {"indexof", {"", "abc", 2}, "2"},
      {"indexof", {"c", "abc", 0}, "0"},
      {"indexof", {"abcd", "abc", 1}, "0"},
      {"indexof", {"C", "abc", 1}, "0"},
      {"indexofi", {"C", "abc", 1}, "3"},
      {"indexof", {"needle", std::string(400, 'h') + "needle", 2}, "401"},
      {"indexofi", {"NEEDLE", std::string(400, 'h') + "needle", 2}, "401"},
      {"indexof", {"", "abc", 9}, "0"},
  };
  for (const Case& c : cases) {
    // The case's index, found by pointer difference, names which row of the table failed.
    EXPECT_EQ(Call(c.function, c.arguments), c.expected) << c.function << " case " << (&c - cases);
  }
}

TEST_F(StringTest, ByReferenceVariantsReadTheReferencedText) {
  // The text is passed as the variable itself, so the by-reference parameters read its value
  // "abcdef"; from position 2, three characters give "bcd".
  auto* text = new Variable("s", 1, "abcdef", 6);
  Arguments substring;
  substring.Add(text).Integer(2).Integer(3);
  EXPECT_EQ(text_of(program.Call("substring_var", substring)), "bcd");
  Arguments length;
  length.Add(text);
  EXPECT_EQ(text_of(program.Call("len_var", length)), "6");
  text->Release();
}

TEST_F(StringTest, GlosubArrayAppliesPairsInOrder) {
  // Pairs apply one after another to the running text: "abc" becomes "bbc" after a to b, then
  // "ccc" after b to c. With none as the replacements, a becomes x and b has no partner and
  // becomes empty, giving "xc".
  Variable* search = array_of({"a", "b"});
  Variable* replace = array_of({"b", "c"});
  Variable* none = array_of({"x"});
  struct {
    Variable* search;
    Variable* replace;
    const char* text;
    const char* expected;
  } cases[] = {
      {search, replace, "abc", "ccc"},
      {none, replace, "abc", "abc"},
      {search, none, "abc", "xc"},  // a missing replacement is the empty text
  };
  for (auto& c : cases) {
    Arguments arguments;
    arguments.Text(c.text).Add(c.search).Add(c.replace);
    EXPECT_EQ(text_of(program.Call("glosub_array", arguments)), c.expected);
  }
  for (Variable* v : {search, replace, none}) v->Release();
}

// [{token, value}...] as tokenize reads it.
Variable* tokens_of(const std::vector<std::pair<std::string, std::string>>& pairs) {
  // The final argument 1 creates each entry and its token and value members.
  auto* array = new Variable("", 0);
  for (size_t i = 0; i < pairs.size(); i++) {
    Variable* entry = array->Element(AggregateIndex(int32_t(i + 1)), 1);
    entry->Element(AggregateIndex("token", 5), 1)->SetValue(pairs[i].first.data(), int32_t(pairs[i].first.size()));
    entry->Element(AggregateIndex("value", 5), 1)->SetValue(pairs[i].second.data(), int32_t(pairs[i].second.size()));
  }
  return array;
}

TEST_F(StringTest, TokenizeReplacesKnownMarkers) {
  // Two entries share the token "name" and the first one wins. The empty token matches "%%". In
  // "50% off 20% more", the span "% off 20%" names no token, so it is left alone.
  Variable* name = tokens_of({{"name", "Bo"}, {"name", "second"}, {"", "EMPTY"}, {"v", "%name%"}});
  const std::pair<std::string, std::string> cases[] = {
      {"Hi %name%, 100% sure", "Hi Bo, 100% sure"},
      {"50% off 20% more", "50% off 20% more"},
      {"%%", "EMPTY"},
      {"%v%", "%name%"},  // values are not rescanned
      {"%name", "%name"},
      {"a%name%b%name%c", "aBobBoc"},
      {std::string("x%name%\0%name%", 14), std::string("xBo\0%name%", 10)},  // scanning stops at a NUL
  };
  for (const auto& [text, expected] : cases) {
    Arguments arguments;
    arguments.Text(text).Add(name);
    EXPECT_EQ(text_of(program.Call("tokenize", arguments)), expected) << text;
  }
  name->Release();
}

std::vector<std::string> extract(Program& program, const std::string& text, int32_t* count = nullptr) {
  // The result array is passed by reference; its stems are read back, and the call's integer
  // result gives the count when asked for.
  auto* keywords = new Variable("k", 1);
  Arguments arguments;
  arguments.Text(text).Add(keywords);
  Variable* result = program.Call("keyword_extract", arguments);
  if (count) *count = result->Value_Integer();
  std::vector<std::string> stems = elements_of(keywords);
  keywords->Release();
  return stems;
}

TEST_F(StringTest, KeywordExtraction) {
  using Stems = std::vector<std::string>;
  // Text inside tags is skipped, even a quoted attribute holding a space or '>'. A stem repeated
  // in the text appears once, at its first place. "--" yields an empty stem between its
  // neighbours, and the words left out show which are dropped.
  const std::pair<const char*, Stems> cases[] = {
      {"The cats <a href='x y'>running</a> and ponies", {"cat", "run", "poni"}},
      {"hello -- world", {"hello", "", "world"}},
      {"You're YOU 10 7", {"your", "10"}},
      {"it's as us", {"it", "us"}},
      {"rate probate relate", {"rate", "probat", "relat"}},
      {"run Running runs <b title=\"a > b\">skipped</b>", {"run", "skip"}},
      {"", {}},
  };
  for (const auto& [text, expected] : cases) {
    int32_t count = -1;
    EXPECT_EQ(extract(program, text, &count), expected) << text;
    EXPECT_EQ(count, int32_t(expected.size()));
  }
}

TEST_F(StringTest, KeywordExtractionOnAParagraph) {
  const char* paragraph =
      "<p>Connections between the connected networks were connecting slowly; the engineers "
      "generalized the <em>generalization</em> of relational databases.</p>";
  // "Connections", "connected" and "connecting" all stem to "connect", and "generalized" and
  // "generalization" to "gener", so each appears once; the markup adds nothing.
  EXPECT_EQ(extract(program, paragraph),
            (std::vector<std::string>{"connect", "between", "network", "were", "slowli", "engin", "gener",
                                      "relat", "databas"}));
}

TEST_F(StringTest, KeywordInLooksUpExactStems) {
  struct {
    // A single keyword goes in as a plain value and gets a plain "1" or "0". It matches stems of
    // the text exactly and with case ("Run" fails): "running" yields "run", and "runner" does not
    // yield "cat".
    std::vector<std::string> keywords;  // one: a plain value
    std::string expected;
  } cases[] = {
      {{"run"}, "1"},
      {{"Run"}, "0"},
      {{"cat"}, "0"},
  };
  for (auto& c : cases) {
    auto* keywords = new Variable("k", 1, c.keywords[0].data(), int32_t(c.keywords[0].size()));
    Arguments arguments;
    arguments.Add(keywords).Text("the runner was running");
    EXPECT_EQ(text_of(program.Call("keyword_in", arguments)), c.expected) << c.keywords[0];
    keywords->Release();
  }

  // Only the elements present are answered.
  auto* keywords = new Variable("k", 1);
  keywords->Element(AggregateIndex(1), 1)->SetValue("run", 3);
  keywords->Element(AggregateIndex(3), 1)->SetValue("dog", 3);
  Arguments arguments;
  arguments.Add(keywords).Text("running dogs");
  Variable* result = program.Call("keyword_in", arguments);
  EXPECT_EQ(elements_of(result), (std::vector<std::string>{"1", "<none>", "1"}));
  keywords->Release();
}

// The merge results as "stem weight subkeys..." lines.
std::vector<std::string> merge_results(Program& program, int32_t* count) {
  // The results array is passed by reference and filled. Each entry is read back as stemmed,
  // weight and subkey_count, followed by each subkey's keyword and weight.
  auto* keywords = new Variable("k", 1);
  Arguments arguments;
  arguments.Add(keywords);
  *count = program.Call("keyword_extract_merge_results", arguments)->Value_Integer();
  std::vector<std::string> lines;
  for (int32_t i = 1; i <= keywords->Array_Max(); i++) {
    Variable* entry = keywords->Element(AggregateIndex(i), 0);
    auto member = [](Variable* v, const char* name) { return text_of(v->Element(AggregateIndex(name, int32_t(std::strlen(name))), 0)); };
    std::string line = member(entry, "stemmed") + " " + member(entry, "weight") + " " + member(entry, "subkey_count");
    if (Variable* subkeys = entry->Element(AggregateIndex("subkeys", 7), 0)) {
      for (int32_t j = 1; j <= subkeys->Array_Max(); j++) {
        Variable* sub = subkeys->Element(AggregateIndex(j), 0);
        line += " " + member(sub, "keyword") + ":" + member(sub, "weight");
      }
    }
    lines.push_back(line);
  }
  keywords->Release();
  return lines;
}

void merge(Program& program, const std::string& text, int32_t weight) {
  Arguments arguments;
  arguments.Text(text).Integer(weight);
  program.Call("keyword_extract_merge", arguments);
}

TEST_F(StringTest, MergedKeywordsHeaviestFirst) {
  Arguments none;
  program.Call("keyword_extract_merge_init", none);
  merge(program, "run runs", 3);
  int32_t count = 0;
  // A stem's first appearance adds twice the weight and each later form adds the weight once: run
  // gives 6, runs adds 3, for 9. Each form keeps its own sum, 3.
  EXPECT_EQ(merge_results(program, &count), (std::vector<std::string>{"run 9 2 run:3 runs:3"}));
  EXPECT_EQ(count, 1);

  merge(program, "Cats and dogs; cats!", 5);
  merge(program, "a dog", 1);
  // "cats" twice at 5 gives cat 10 + 5 = 15 and the form cats:10. "dogs" at 5 gives 10, then "dog"
  // at 1 adds 1 for 11. Entries come heaviest first.
  EXPECT_EQ(merge_results(program, &count),
            (std::vector<std::string>{"cat 15 1 cats:10", "dog 11 2 dogs:5 dog:1", "run 9 2 run:3 runs:3"}));
  EXPECT_EQ(count, 3);

  // The results leave the table whole; init empties it.
  EXPECT_EQ(merge_results(program, &count).size(), 3u);
  program.Call("keyword_extract_merge_init", none);
  merge(program, "ponies ponies", 0);
  // Weight 0 still enters the stem, but adds no weight and no forms.
  EXPECT_EQ(merge_results(program, &count), (std::vector<std::string>{"poni 0 0"}));
}

TEST_F(StringTest, HugeWeightsOrderWithoutOverflow) {
  Arguments none;
  program.Call("keyword_extract_merge_init", none);
  merge(program, "low", -1000000000);
  merge(program, "high", 1000000000);
  merge(program, "middle", 1);
  int32_t count = 0;
  // The weights -2000000000 and 2000000000 each fit in int32, but their difference, 4000000000,
  // does not; the order must still come out high, middle, low.
  EXPECT_EQ(merge_results(program, &count),
            (std::vector<std::string>{"high 2000000000 1 high:1000000000", "middl 2 1 middle:1",
                                      "low -2000000000 1 low:-1000000000"}));
}

// Twenty forms of one stem, then the same forms again in reverse, changed in
// case and punctuation: each keeps its first place and gathers its weight.
TEST_F(StringTest, MergedWordFormsKeepTheirOrderAsTheyGrow) {
  const std::vector<std::string> forms = {
      "general",     "generalities", "generalization", "generalizations", "generalized", "generalizes", "generalizing",
      "generally",   "generals",     "generate",       "generated",       "generates",   "generation",  "generations",
      "generative",  "generators",   "generic",        "generically",     "generics",    "generously"};
  std::string once, again;
  for (const std::string& form : forms) once += form + " ";
  // The second pass lists the forms in reverse, each in double quotes followed by a comma, so the
  // punctuation must be stripped to find the forms of the first pass.
  for (auto form = forms.rbegin(); form != forms.rend(); ++form) again += "\"" + *form + "\", ";
  // Index 1 is the first letter after the opening quote of "generously".
  again[1] = 'G';  // "Generously", lower-cased as a form
  Arguments none;
  program.Call("keyword_extract_merge_init", none);
  merge(program, once, 1);
  merge(program, again, 2);
  // The stem gets 2 for "general" and 1 for each of the other 19 forms, 21 in all, then 2 for each
  // of the 20 forms again, which makes 61. Each form has 1 + 2 = 3, in first-arrival order.
  std::string expected = "gener 61 20";
  for (const std::string& form : forms) expected += " " + form + ":3";
  int32_t count = 0;
  EXPECT_EQ(merge_results(program, &count), (std::vector<std::string>{expected}));
}

// The merge table against a model of it, on the dictionary's words merged one
// at a time with weights 0 to 4 in turn: stems heaviest first, each with its
// word forms in order of arrival.
TEST_F(StringTest, MergedDictionaryMatchesAModel) {
  struct Stem {
    std::string text;
    int32_t weight = 0;
    std::vector<std::pair<std::string, int32_t>> forms;
  };
  std::vector<Stem> stems;
  std::unordered_map<std::string, size_t> index;
  std::ifstream list("/usr/share/dict/words");
  ASSERT_TRUE(list) << "needs /usr/share/dict/words";
  Arguments none;
  program.Call("keyword_extract_merge_init", none);
  int32_t weight = 0;
  // Words are merged one per call, with weights cycling 0, 1, 2, 3, 4. The model uses extract to
  // learn each word's stem and applies the rules from the tests above: a new stem enters even at
  // weight 0, its first form counts double, and each form is the word lower-cased with its ASCII
  // punctuation removed.
  for (std::string word; std::getline(list, word); weight = (weight + 1) % 5) {
    merge(program, word, weight);
    std::vector<std::string> stem = extract(program, word);
    if (stem.empty()) continue;  // a stop word
    auto [at, added] = index.try_emplace(stem[0], stems.size());
    if (added) stems.push_back({stem[0], 0, {}});
    if (weight == 0) continue;
    Stem& held = stems[at->second];
    held.weight += added ? 2 * weight : weight;
    std::string form;
    for (unsigned char c : word)
      if (c >= 0x80 || !std::ispunct(c)) form += char(c < 0x80 ? std::tolower(c) : c);
    auto same = std::find_if(held.forms.begin(), held.forms.end(), [&](const auto& f) { return f.first == form; });
    if (same != held.forms.end()) same->second += weight;
    else held.forms.emplace_back(form, weight);
  }
  // Equal weights come in the order that the splay tree's insertion rule
  // gives, so the model orders its stems through one, keyed by -weight.
  std::vector<int> keys;
  size_t most_forms = 0;
  for (const Stem& stem : stems) {
    keys.push_back(-stem.weight);
    most_forms = std::max(most_forms, stem.forms.size());
  }
  ASSERT_GT(most_forms, 16u) << "some stem's table should have doubled past 16 slots";
  // keys is complete before any insertion, so the pointers held by the tree stay valid;
  // subtracting keys.data() from each pointer recovers the stem's index.
  SplayTree<int, int> by_weight(false);
  for (int& key : keys) by_weight.Insert(&key);
  List<int> ordered(false);
  by_weight.CopyToList(&ordered);
  std::vector<std::string> expected;
  for (int* key = ordered.First(); key; key = ordered.Next()) {
    const Stem& stem = stems[size_t(key - keys.data())];
    std::string line = stem.text + " " + std::to_string(stem.weight) + " " + std::to_string(stem.forms.size());
    for (const auto& [form, form_weight] : stem.forms) line += " " + form + ":" + std::to_string(form_weight);
    expected.push_back(line);
  }
  int32_t count = 0;
  std::vector<std::string> results = merge_results(program, &count);
  EXPECT_EQ(count, int32_t(stems.size()));
  ASSERT_EQ(results.size(), expected.size());
  // The first differing line is reported with its 1-based position and the line the model
  // expected.
  auto differ = std::mismatch(results.begin(), results.end(), expected.begin());
  if (differ.first != results.end())
    ADD_FAILURE() << "result " << differ.first - results.begin() + 1 << ": " << *differ.first << "\nexpected: " << *differ.second;
}

}  // namespace

namespace {

// A page calling the library compiles against its table, by-reference arguments included.
TEST(StringPage, CompilesWithTheLibrary) {
  // mkdtemp replaces the X's in place and creates the directory, which is removed at the end.
  std::string pattern = (std::filesystem::temp_directory_path() / "tnbstring-XXXXXX").string();
  std::string directory = mkdtemp(pattern.data());
  std::string page = directory + "/page.tn";
  std::ofstream(page) << "<TnASSIGN NAME=\"l.s\" VALUE=\"{trim('  a b  ')}\">\n"
                         "<TnEVAL EXPR=\"{substring_var(l.s, 1, 1) $ padl('7', 3, '0')}\">\n"
                         "<TnEVAL EXPR=\"{keyword_extract('cats and dogs', l.words)}\">\n"
                         "<TnEVAL EXPR=\"{keyword_extract_merge_init()}\">\n";
  // The library follows -b and the output file follows -o; the page uses substring_var's
  // by-reference parameter and a merge function with no parameters.
  test::Outcome run = test::run_program(TARN_BIN_DIR "/tnc1", {"tnc1", "-b", library, "-o", directory + "/page.tna", page});
  EXPECT_EQ(run.status, 0) << run.output;
  std::filesystem::remove_all(directory);
}

}  // namespace
