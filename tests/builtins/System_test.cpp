// TNBSystem through the test host: its table, the array operations, the
// searches and the sort with script callbacks, the serialization, the program
// settings and the hexadecimal codec; and a plain TnFOREACH compiled by tnc,
// which finds the library through the build's registry stand-in.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/Variable.h"
#include "tests/host/TestHost.h"
#include "tests/support/BuiltinPage.h"
#include "tests/support/Files.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchDir.h"

namespace {

using testhost::Arguments;

// Path of the library under test, joined from the build's TARN_LIB_DIR by literal concatenation;
// the fixture loads it, the table test opens it directly with dlopen and the page test passes it
// on.
const std::string kLibrary = TARN_LIB_DIR "/TNBSystem.so";

// Builds the string with the value's explicit length rather than stopping at the first NUL, so
// results such as the hex-decoded "\0A" compare with their embedded zero bytes intact.
std::string text(Variable* v) { return std::string(v->Value().CStr(), size_t(v->Value().length)); }

// An array variable with the given texts at the given indexes.
Variable* array_of(std::vector<std::pair<int32_t, std::string>> elements) {
  // The caller owns the new variable; every test wraps it in Own so that TearDown releases it.
  // Reshaping first makes even array_of({}) an array, which the empty pop_ref and the long flat
  // array depend on.
  auto* array = new Variable("", 0);
  array->Reshape(VariableShape::Array);
  // The second Element argument of 1 creates the element at that index, so gaps stay as given: {1,
  // 2, 5} leaves 3 and 4 absent.
  for (auto& [index, value] : elements) array->Element(AggregateIndex(index), 1)->SetValue(value.data(), int32_t(value.size()));
  return array;
}

// "index=value" of every element, in index order.
std::string dump(Variable* array) {
  std::string out;
  // Follows the variable's own index chain from Array_Min and stops at the first non-positive
  // index, so gaps are skipped and an empty array prints as the empty text.
  for (int32_t i = array->Array_Min(); i > 0; i = array->Array_Next(i)) {
    // Element with 0 only looks up and never creates; an index the chain reports without an
    // element prints as "?".
    Variable* element = array->Element(AggregateIndex(i), 0);
    out += (out.empty() ? "" : " ") + std::to_string(i) + "=" + (element ? text(element) : "?");
  }
  return out;
}

class System : public ::testing::Test {
protected:
  void SetUp() override {
    // Records the host's outstanding block count before anything is loaded, as the baseline that
    // TearDown compares against.
    blocks = testhost::outstanding_blocks();
    // ASSERT inside SetUp ends the test before its body runs, and prints the host's load error.
    ASSERT_EQ(program.Load(kLibrary), 1) << program.Error();
  }
  void TearDown() override {
    // Owned variables are released before the program ends, and only then is the block count
    // compared, so a block leaked by either the test or a builtin shows as a difference from the
    // SetUp baseline.
    for (Variable* v : owned) v->Release();
    program.End();
    EXPECT_EQ(testhost::outstanding_blocks(), blocks);
  }

  // The comma expression stores the pointer and then yields it, so a fresh variable can be wrapped
  // where it is created.
  Variable* Own(Variable* v) { return owned.push_back(v), v; }
  Variable* Call(const char* name, Arguments& arguments) {
    Variable* result = program.Call(name, arguments);
    // EXPECT rather than ASSERT: a null result records a failure naming the function and the test
    // goes on.
    EXPECT_NE(result, nullptr) << name;
    return result;
  }
  int32_t Integer(const char* name, Arguments& arguments) { return Call(name, arguments)->Value_Integer(); }

  // A script comparison callback: the integer order of the two first texts.
  void DefineNumericOrder(const char* name, int* calls) {
    // Registers a script function under the given name; the lambda counts each call through the
    // captured pointer, so the caller's counter must outlive the calls.
    program.Define(name, [calls](const std::vector<Variable*>& args, Variable* result) {
      ++*calls;
      // Compares as doubles, so "10" sorts after "8": a = 10, b = 8 gives 1, where a text order
      // would give -1.
      double a = args.at(0)->Value_Double(), b = args.at(1)->Value_Double();
      result->SetValue_Integer(a < b ? -1 : a > b ? 1 : 0);
      // Returning 1 reports success to the host.
      return 1;
    });
  }

  // Host program for one test: it loads the library and records calls, flushes, headers, settings
  // and compiled expressions for the tests to inspect.
  testhost::Program program;
  // Variables released in TearDown, in the order they were added.
  std::vector<Variable*> owned;
  // Outstanding block count taken in SetUp.
  int64_t blocks = 0;
};

// One expected entry of the exported function table, listed in table order.
struct Row {
  const char* name;
  std::vector<const char*> parameters;  // '&' first for by reference
  // Whether a "bi_"-prefixed symbol for the function must be found with dlsym; false means it must
  // be absent.
  bool exported;
};

TEST(SystemTable, FunctionsInOrderWithTheirParameters) {
  const std::vector<Row> rows = {
      {"encodeattribute", {"attribute"}, true}, {"decodeattribute", {"attribute"}, true},
      {"encodeentities", {"string"}, true}, {"decodeentities", {"string"}, true}, {"makesessionid", {}, true},
      {"tarn_array_elements", {"&aggregate"}, true}, {"tarn_array_min", {"&aggregate"}, true},
      {"tarn_array_max", {"&aggregate"}, true}, {"tarn_array_next", {"&aggregate", "index"}, true},
      {"tarn_array_previous", {"&aggregate", "index"}, true}, {"tarn_array_collapse", {"&aggregate"}, true},
      {"tarn_array_clear", {"&array", "start", "count"}, false},
      {"tarn_array_delete", {"&array", "start", "count"}, false},
      {"tarn_array_merge", {"&source", "sstart", "scount", "&dest", "dpos"}, false},
      {"tarn_array_merge_ref", {"&source", "sstart", "scount", "&dest", "dpos"}, false},
      {"tarn_array_copy", {"&source", "sstart", "scount", "&dest", "dpos"}, false},
      {"tarn_array_copy_ref", {"&source", "sstart", "scount", "&dest", "dpos"}, false},
      {"tarn_array_insert", {"&array", "element", "pos"}, false},
      {"tarn_array_insert_var", {"&array", "&element", "pos"}, false},
      {"tarn_array_insert_ref", {"&array", "&element", "pos"}, false},
      {"tarn_array_pop", {"&array"}, false}, {"tarn_array_pop_ref", {"&array", "&element"}, false},
      {"tarn_array_shift", {"&array"}, false}, {"tarn_array_shift_ref", {"&array", "&element"}, false},
      {"tarn_array_find", {"needle", "&haystack", "offset"}, false},
      {"tarn_array_search", {"&array", "offset", "&element", "filter_expr"}, false},
      {"tarn_array_binarysearch", {"key", "&array", "callback", "&data"}, false},
      {"tarn_array_sort", {"&aggregate", "callback", "&data"}, true},
      {"tarn_struct_members", {"&aggregate", "&members"}, true}, {"tarn_array_serialize", {"&aggregate"}, true},
      {"tarn_array_deserialize", {"string"}, true}, {"tarn_variable_value", {"string"}, true},
      {"tarn_getvarlist", {"scope"}, true}, {"tarn_setlanguage", {"language"}, true},
      {"tarn_setdefaultlanguage", {"language"}, true}, {"tarn_setdefaultdatabase", {"database"}, true},
      {"tarn_output_header", {"header", "value"}, true}, {"tarn_output_flush", {}, true},
      {"tarn_element_exists", {"&var", "index"}, true}, {"tarn_member_exists", {"&var", "member"}, true},
      {"tarn_sleep", {"msecs"}, true}, {"tarn_hex_encode", {"data"}, true}, {"tarn_hex_decode", {"data"}, true},
  };
  // Opened with RTLD_LOCAL, separately from the host program's own load, so its symbols are looked
  // up directly.
  void* library = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  // The exported symbol is a function that returns the table; the table's version must be 1 before
  // its entries are read.
  auto table = reinterpret_cast<FunctionTableExport>(dlsym(library, "tarn_function_table"))();
  ASSERT_EQ(table->version, 1);
  const BuiltinFunction* f = table->functions;
  // Walks table and rows in lockstep, so any reordering, insertion or removal in the table fails
  // here.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(f->name, nullptr);
    EXPECT_STREQ(f->name, row.name);
    EXPECT_EQ(f->nameLength, int32_t(std::strlen(row.name)));
    ASSERT_EQ(f->parameterCount, int32_t(row.parameters.size()));
    // The parameter pointer is null exactly for the functions that take none, makesessionid and
    // tarn_output_flush.
    EXPECT_EQ(f->parameters == nullptr, row.parameters.empty());
    for (size_t i = 0; i < row.parameters.size(); i++) {
      const char* p = row.parameters[i];
      bool byReference = p[0] == '&';
      // The bool converts to 0 or 1, so adding it skips the leading '&' only for by-reference
      // parameters.
      EXPECT_STREQ(f->parameters[i].name, p + byReference);
      EXPECT_EQ(f->parameters[i].byReference, byReference ? 1 : 0);
      // "element" of tarn_array_search is stored with length 6.
      int32_t stored = std::string(row.name) == "tarn_array_search" && i == 2 ? 6 : int32_t(std::strlen(p + byReference));
      EXPECT_EQ(f->parameters[i].nameLength, stored);
    }
    // An exported function's symbol must be the very function the table points to.
    void* exported = dlsym(library, ("bi_" + std::string(row.name)).c_str());
    EXPECT_EQ(exported != nullptr, row.exported);
    if (exported) {
      EXPECT_EQ(reinterpret_cast<void*>(f->function), exported);
    }
    ++f;
  }
  // The table ends with an entry whose name is null, straight after the last row.
  EXPECT_EQ(f->name, nullptr);
  // Positions 17 and 18 are tarn_array_insert and tarn_array_insert_var in the row order above,
  // and both share one function.
  EXPECT_EQ(table->functions[17].function, table->functions[18].function);  // insert and insert_var
  dlclose(library);
}

TEST_F(System, WalksCountsAndRenumbers) {
  // The gap at 3 and 4 makes next from 2 land on 5 and previous from 5 land on 2.
  Variable* array = Own(array_of({{1, "a"}, {2, "b"}, {5, "e"}}));
  auto* structure = Own(new Variable("", 0));
  structure->Element(AggregateIndex("m", 1), 1)->SetValue("x", 1);
  Variable* scalar = Own(new Variable("", 0, "s", 1));
  struct Case {
    const char* name;
    Variable* aggregate;
    int32_t index;
    int32_t expected;
  } cases[] = {
      {"tarn_array_next", array, 2, 5},        {"tarn_array_next", array, 5, 6},
      {"tarn_array_next", array, 0, 1},        {"tarn_array_next", structure, 1, -1},
      {"tarn_array_next", scalar, 1, 0},       {"tarn_array_previous", array, 5, 2},
      {"tarn_array_previous", array, 1, 0},    {"tarn_array_min", array, 0, 1},
      {"tarn_array_max", array, 0, 5},         {"tarn_array_elements", array, 0, 3},
      {"tarn_element_exists", array, 5, 1},    {"tarn_element_exists", array, 3, 0},
      {"tarn_element_exists", array, 0, 0},    {"tarn_element_exists", scalar, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.index));
    Arguments args;
    args.Add(c.aggregate).Integer(c.index);
    EXPECT_EQ(Integer(c.name, args), c.expected);
  }
  // "M" finds the member "m", so member lookup ignores case; an empty name finds nothing.
  for (auto [member, expected] : {std::pair{"m", 1}, {"M", 1}, {"n", 0}, {"", 0}}) {
    Arguments args;
    args.Add(structure).Text(member);
    EXPECT_EQ(Integer("tarn_member_exists", args), expected) << member;
  }

  Arguments collapse;
  collapse.Add(array);
  // Collapse returns the element count and renumbers 1, 2, 5 to 1, 2, 3 in their old order; on a
  // structure it returns 0.
  EXPECT_EQ(Integer("tarn_array_collapse", collapse), 3);
  EXPECT_EQ(dump(array), "1=a 2=b 3=e");
  Arguments notArray;
  notArray.Add(structure);
  EXPECT_EQ(Integer("tarn_array_collapse", notArray), 0);

  Variable* members = Own(new Variable("", 0));
  // "a" is added after "m", yet the names come back as "1=a 2=m", alphabetically and not in
  // insertion order; the function returns how many it wrote.
  structure->Element(AggregateIndex("a", 1), 1)->SetValue("y", 1);
  Arguments names;
  names.Add(structure).Add(members);
  EXPECT_EQ(Integer("tarn_struct_members", names), 2);
  EXPECT_EQ(dump(members), "1=a 2=m");
}

TEST_F(System, RangesInsertionsPopsAndShifts) {
  struct Case {
    const char* name;
    std::vector<int32_t> numbers;  // start and count, or the position
    int32_t count;
    const char* after;
  } cases[] = {
      {"tarn_array_clear", {2, 2}, 2, "1=a 4=d"},
      {"tarn_array_delete", {2, 2}, 2, "1=a 2=d"},
      {"tarn_array_insert", {2}, 5, "1=a 2=new 3=b 4=c 5=d"},
      {"tarn_array_insert_var", {0}, 5, "1=a 2=b 3=c 4=d 5=new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Variable* array = Own(array_of({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}}));
    Arguments args;
    args.Add(array);
    // With a single number it is a position, so the element text goes between the array and it,
    // following the parameter order array, element, pos.
    if (c.numbers.size() == 1) args.Text("new");
    for (int32_t n : c.numbers) args.Integer(n);
    EXPECT_EQ(Integer(c.name, args), c.count);
    EXPECT_EQ(dump(array), c.after);
  }

  // insert_ref puts the variable itself in: a later change shows in the array.
  Variable* array = Own(array_of({{1, "a"}}));
  Variable* element = Own(new Variable("", 0, "v", 1));
  Arguments ref;
  ref.Add(array).Add(element).Integer(1);
  // Inserted at position 1, ahead of "a"; the result is the new element count, 2.
  EXPECT_EQ(Integer("tarn_array_insert_ref", ref), 2);
  element->SetValue("w", 1);
  EXPECT_EQ(dump(array), "1=w 2=a");

  Arguments pop;
  pop.Add(array);
  // The same arguments serve every call: pop takes the last value, shift the first, and once the
  // array is empty each returns an unset value.
  EXPECT_EQ(text(Call("tarn_array_pop", pop)), "a");
  EXPECT_EQ(text(Call("tarn_array_shift", pop)), "w");
  EXPECT_EQ(Call("tarn_array_pop", pop)->ValueType(), ValueType::None);  // empty: unset
  EXPECT_EQ(Call("tarn_array_shift", pop)->ValueType(), ValueType::None);

  Variable* three = Own(array_of({{2, "x"}, {3, "y"}, {4, "z"}}));
  Variable* taken = Own(new Variable("", 0));
  Arguments popRef;
  popRef.Add(three).Add(taken);
  // Pop_ref moves the value at index 4 into taken and returns the remaining count, 2.
  EXPECT_EQ(Integer("tarn_array_pop_ref", popRef), 2);
  EXPECT_EQ(text(taken), "z");
  // Shift_ref takes the value at the lowest index, 2, and "y" moves down from 3 to 2, not to 1.
  EXPECT_EQ(Integer("tarn_array_shift_ref", popRef), 1);
  EXPECT_EQ(text(taken), "x");
  EXPECT_EQ(dump(three), "2=y");  // renumbered down from 3
  Variable* empty = Own(array_of({}));
  Arguments emptyRef;
  emptyRef.Add(empty).Add(taken);
  // An empty array leaves taken untouched and returns 0.
  EXPECT_EQ(Integer("tarn_array_pop_ref", emptyRef), 0);
}

TEST_F(System, MergeAndCopyPassTheirRangesOn) {
  for (const char* name : {"tarn_array_merge", "tarn_array_merge_ref", "tarn_array_copy", "tarn_array_copy_ref"}) {
    SCOPED_TRACE(name);
    Variable* source = Own(array_of({{1, "a"}, {2, "b"}, {3, "c"}}));
    Variable* dest = Own(array_of({{1, "x"}}));
    Arguments args;
    // Source range from 2 for 2 elements ("b" and "c"), placed into dest at position 2; only the
    // count, the size and the presence of "b" are checked, the same for all four variants.
    args.Add(source).Integer(2).Integer(2).Add(dest).Integer(2);
    int32_t count = Integer(name, args);
    EXPECT_EQ(count, dest->ElementsUsed());
    EXPECT_GE(dest->ElementsUsed(), 2);
    EXPECT_NE(dump(dest).find("b"), std::string::npos);
  }
}

TEST_F(System, FindComparesWithTheNeedle) {
  // "10.0" at 7 matches the needle "10", so the comparison is numeric where both sides are
  // numbers; offset 3 passes index 2 and finds 7.
  Variable* haystack = Own(array_of({{2, "10"}, {4, "apple"}, {7, "10.0"}}));
  struct Case {
    const char* needle;
    int32_t offset;
    int32_t expected;
  } cases[] = {{"apple", 0, 4}, {"10", 0, 2}, {"10", 3, 7}, {"pear", 0, 0}, {"apple", -5, 4}, {"apple", 5, 0}};
  for (const Case& c : cases) {
    Arguments args;
    args.Text(c.needle).Add(haystack).Integer(c.offset);
    EXPECT_EQ(Integer("tarn_array_find", args), c.expected) << c.needle << " from " << c.offset;
  }
  Arguments notArray;
  // A plain text haystack instead of an array gives 0.
  notArray.Text("x").Text("x").Integer(0);
  EXPECT_EQ(Integer("tarn_array_find", notArray), 0);
}

TEST_F(System, SearchCompilesItsFilterOncePerText) {
  Variable* array = Own(array_of({{1, "3"}, {2, "8"}, {5, "12"}}));
  // Local variable "item" (name length 4) that the filter names; the search sets it to each
  // element in turn before evaluating the filter.
  Variable* item = program.Scope('l')->Element(AggregateIndex("item", 4), 1);
  struct Case {
    const char* filter;
    int32_t offset;
    int32_t expected;
  } cases[] = {{"item > 5", 0, 2}, {"item > 5", 3, 5}, {"item > 100", 0, 0}, {"item == 3", 0, 1}};
  for (const Case& c : cases) {
    Arguments args;
    args.Add(array).Integer(c.offset).Add(item).Text(c.filter);
    EXPECT_EQ(Integer("tarn_array_search", args), c.expected) << c.filter;
  }
  // Four searches with three distinct filter texts compiled only three times: a repeated text
  // reuses its compiled filter.
  EXPECT_EQ(program.compiledExpressions, 3);
  EXPECT_EQ(text(item), "3");  // stands for the last element looked at

  // A filter that names nothing fails when run: the search ends with 0.
  Arguments unknown;
  unknown.Add(array).Integer(0).Add(item).Text("nothing == 1");
  EXPECT_EQ(Integer("tarn_array_search", unknown), 0);
  // A filter that fails at run time leaves no fatal error, while one that fails to compile sets
  // it, naming the parameter and the function.
  EXPECT_TRUE(program.fatalError.empty());

  Arguments broken;
  broken.Add(array).Integer(0).Add(item).Text("item");
  EXPECT_EQ(Integer("tarn_array_search", broken), 0);
  EXPECT_EQ(program.fatalError,
            "Error in filter_expr parameter to tarn_array_search: unexpected text in expression");
}

TEST_F(System, BinarySearchAsksTheCallback) {
  int calls = 0;
  DefineNumericOrder("order", &calls);
  // Ascending by number, as the callback compares: 2, 4, 6, 8, 10.
  Variable* array = Own(array_of({{1, "2"}, {2, "4"}, {3, "6"}, {4, "8"}, {5, "10"}}));
  Variable* data = Own(new Variable("", 0));
  // Present keys give their index; 5 lies between elements and 11 past the end, both giving 0.
  for (auto [key, expected] : {std::pair{"8", 4}, {"2", 1}, {"10", 5}, {"5", 0}, {"11", 0}}) {
    Arguments args;
    args.Text(key).Add(array).Text("order").Add(data);
    EXPECT_EQ(Integer("tarn_array_binarysearch", args), expected) << key;
  }
  // Five lookups over five elements, each allowed at most three comparisons.
  EXPECT_LE(calls, 5 * 3);
  Arguments noCallback;
  noCallback.Text("4").Add(array).Text("missing").Add(data);
  // A callback name the host does not know gives 0.
  EXPECT_EQ(Integer("tarn_array_binarysearch", noCallback), 0);
}

TEST_F(System, SortIsStableAndRenumbers) {
  int calls = 0;
  // Orders by the first character only, so that equal keys show stability.
  program.Define("by_first", [&calls](const std::vector<Variable*>& args, Variable* result) {
    ++calls;
    // The callback receives three arguments: the two elements and the data variable.
    EXPECT_EQ(args.size(), 3u);
    // Returns the difference of the first bytes, so "b1" and "b2" compare equal and only a stable
    // sort keeps their order.
    result->SetValue_Integer(args[0]->Value().CStr()[0] - args[1]->Value().CStr()[0]);
    return 1;
  });
  struct Case {
    std::vector<std::pair<int32_t, std::string>> elements;
    const char* sorted;
  } cases[] = {
      {{{3, "c"}, {7, "a"}, {9, "b"}}, "1=a 2=b 3=c"},
      {{{1, "b1"}, {2, "a1"}, {3, "b2"}, {4, "a2"}, {5, "b3"}}, "1=a1 2=a2 3=b1 4=b2 5=b3"},
      {{{1, "e"}, {2, "d"}, {3, "c"}, {4, "b"}, {5, "a"}, {6, "f"}, {8, "a9"}}, "1=a 2=a9 3=b 4=c 5=d 6=e 7=f"},
      {{{4, "only"}}, "1=only"},
  };
  Variable* data = Own(new Variable("", 0));
  for (const Case& c : cases) {
    Variable* array = Own(array_of(c.elements));
    Arguments args;
    args.Add(array).Text("by_first").Add(data);
    EXPECT_EQ(Integer("tarn_array_sort", args), int32_t(c.elements.size()));
    EXPECT_EQ(dump(array), c.sorted);
  }

  // Runs already in order are not merged: a sorted array costs about one
  // comparison per element, a reversed one at most n log2 n.
  for (bool reversed : {false, true}) {
    std::vector<std::pair<int32_t, std::string>> elements;
    // Sorted: '!' + i / 3 gives runs of three equal characters, never decreasing. Reversed: '~' -
    // i falls on each step, reaching '?' at i = 63.
    for (int32_t i = 0; i < 64; i++) elements.emplace_back(i + 1, std::string(1, char(reversed ? '~' - i : '!' + i / 3)));
    Variable* array = Own(array_of(elements));
    calls = 0;
    Arguments args;
    args.Add(array).Text("by_first").Add(data);
    EXPECT_EQ(Integer("tarn_array_sort", args), 64);
    // 64 * 6 is n log2 n for n = 64.
    EXPECT_LE(calls, reversed ? 64 * 6 : 64) << (reversed ? "reversed" : "sorted");
  }

  // No callback name, or a callback that fails: 0 and the array as it was.
  for (const char* callback : {"", "missing"}) {
    Variable* array = Own(array_of({{3, "c"}, {7, "a"}}));
    Arguments args;
    args.Add(array).Text(callback).Add(data);
    EXPECT_EQ(Integer("tarn_array_sort", args), 0);
    // The failed sort keeps the old indexes 3 and 7 as well as the order.
    EXPECT_EQ(dump(array), "3=c 7=a");
  }
}

TEST_F(System, SerializationWritesPathsAndEncodedValues) {
  // The structure {a: "x y", b: [1: "1", 2: "", 3: "c,d"]}.
  auto* structure = Own(new Variable("", 0));
  structure->Element(AggregateIndex("a", 1), 1)->SetValue("x y", 3);
  Variable* b = structure->Element(AggregateIndex("b", 1), 1);
  b->Element(AggregateIndex(1), 1)->SetValue("1", 1);
  b->Element(AggregateIndex(2), 1)->SetValue("", 0);
  b->Element(AggregateIndex(3), 1)->SetValue("c,d", 3);
  Arguments args;
  args.Add(structure);
  std::string serialized = text(Call("tarn_array_serialize", args));
  // Members are written as ":name" and elements as "[n]", values are form-encoded (space as "+",
  // comma as "%2C"), entries are joined by commas, and the empty element b[2] is left out.
  EXPECT_EQ(serialized, ":a=x+y,:b[1]=1,:b[3]=c%2Cd");

  Arguments back;
  back.Text(serialized);
  Variable* rebuilt = Call("tarn_array_deserialize", back);
  EXPECT_EQ(text(rebuilt->Element(AggregateIndex("a", 1), 0)), "x y");
  Variable* rebuiltB = rebuilt->Element(AggregateIndex("b", 1), 0);
  ASSERT_NE(rebuiltB, nullptr);
  EXPECT_EQ(dump(rebuiltB), "1=1 3=c,d");  // the empty element is lost

  struct Case {
    const char* input;
    const char* serialized;  // of the deserialized value
  } cases[] = {
      {"=5", "=5"},
      {"red,green", "[1]=red,[2]=green"},
      {"[2][1]=x,[2]:k=%3D", "[2]:k=%3D"},  // a member where elements were: they are lost
      {":s:t[4]=deep,:s:u=v", ":s:t[4]=deep,:s:u=v"},
      {"[1]=a%2Cb,plain,[7]=z", "[1]=plain,[7]=z"},  // "plain" becomes element 1, over "a,b"
  };
  // Each input is deserialized, copied into an owned variable released in TearDown, and serialized
  // again, so the expected text shows what the parse kept.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Arguments in;
    in.Text(c.input);
    Variable* value = Call("tarn_array_deserialize", in);
    auto* copy = Own(new Variable(*value));
    Arguments out;
    out.Add(copy);
    EXPECT_EQ(text(Call("tarn_array_serialize", out)), c.serialized);
  }

  // Nothing to write is the empty text; an empty text sets nothing.
  Variable* empty = Own(array_of({{1, ""}}));
  Arguments none;
  none.Add(empty);
  EXPECT_EQ(text(Call("tarn_array_serialize", none)), "");
  Arguments blank;
  blank.Text("");
  EXPECT_EQ(Call("tarn_array_deserialize", blank)->ValueType(), ValueType::None);
}

TEST_F(System, SerializationRoundTripsNestedAggregates) {
  auto* top = Own(new Variable("", 0));
  // AggregateIndex takes the name and its length; elements 10, 20 and 30 keep those indexes
  // through the round trip.
  Variable* rows = top->Element(AggregateIndex("rows", 4), 1);
  for (int32_t i = 1; i <= 3; i++) {
    Variable* row = rows->Element(AggregateIndex(i * 10), 1);
    // Each name holds '=', ',', '&', '[', ']', ':', '%', a space and a non-ASCII letter, so every
    // delimiter must survive encoding.
    std::string name = "n=" + std::to_string(i) + ",&[]:% é";
    row->Element(AggregateIndex("name", 4), 1)->SetValue(name.data(), int32_t(name.size()));
    row->Element(AggregateIndex("tags", 4), 1)->Element(AggregateIndex(1), 1)->SetValue_Integer(i);
  }
  top->Element(AggregateIndex("count", 5), 1)->SetValue_Double(2.5);
  Arguments args;
  args.Add(top);
  std::string serialized = text(Call("tarn_array_serialize", args));
  Arguments back;
  back.Text(serialized);
  auto* rebuilt = Own(new Variable(*Call("tarn_array_deserialize", back)));
  Arguments again;
  again.Add(rebuilt);
  // Serializing the rebuilt value must reproduce the first text exactly.
  EXPECT_EQ(text(Call("tarn_array_serialize", again)), serialized);
  EXPECT_EQ(text(rebuilt->Element(AggregateIndex("rows", 4), 0)->Element(AggregateIndex(20), 0)->Element(
                AggregateIndex("name", 4), 0)),
            "n=2,&[]:% é");
  // A long flat array comes back whole.
  auto* flat = Own(array_of({}));
  // Values are i * 7, so element 3000 holds 21000.
  for (int32_t i = 1; i <= 3000; i++) flat->Element(AggregateIndex(i), 1)->SetValue_Integer(i * 7);
  Arguments long_args;
  long_args.Add(flat);
  std::string long_text = text(Call("tarn_array_serialize", long_args));
  EXPECT_EQ(long_text.substr(0, 15), "[1]=7,[2]=14,[3");
  Arguments long_back;
  long_back.Text(long_text);
  Variable* flat_back = Call("tarn_array_deserialize", long_back);
  EXPECT_EQ(flat_back->ElementsUsed(), 3000);
  EXPECT_EQ(text(flat_back->Element(AggregateIndex(3000), 0)), "21000");

  // Numbers come back as their text.
  EXPECT_EQ(rebuilt->Element(AggregateIndex("count", 5), 0)->ValueType(), ValueType::Text);
  EXPECT_EQ(text(rebuilt->Element(AggregateIndex("count", 5), 0)), "2.5");
}

TEST_F(System, VariablesScopesAndSettings) {
  // Two globals and one local for the lookups and variable lists below.
  program.Scope('g')->Element(AggregateIndex("total", 5), 1)->SetValue("42", 2);
  program.Scope('g')->Element(AggregateIndex("name", 4), 1)->SetValue("n", 1);
  program.Scope('l')->Element(AggregateIndex("row", 3), 1)->SetValue("7", 1);
  struct Case {
    const char* name;
    std::string argument;
    std::string expected;
  } cases[] = {
      {"tarn_variable_value", "total", "42"},   {"tarn_variable_value", "g.total", "42"},
      {"tarn_variable_value", "missing", ""},   {"tarn_getvarlist", "G", "name,total"},
      {"tarn_getvarlist", "g", "name,total"},   {"tarn_getvarlist", "GLOBAL", "name,total"},
      {"tarn_getvarlist", "globals", "name,total"}, {"tarn_getvarlist", "Gl", ""},
      {"tarn_getvarlist", "x", ""},             {"tarn_getvarlist", "local", "row"},
      {"tarn_getvarlist", "S", ""},             {"tarn_hex_encode", std::string("\x00\xff", 2), "00ff"},
      {"tarn_hex_decode", "4A6", "\x4a\x06"},   {"tarn_hex_decode", "zz41", std::string("\0A", 2)},
      {"tarn_hex_decode", "0", std::string("\0", 1)}, {"tarn_hex_decode", "", ""},
      {"encodeattribute", "a b&c", "a+b%26c"},  {"decodeattribute", "a+b%26c", "a b&c"},
      {"encodeentities", "<a&b>", "&lt;a&amp;b&gt;"}, {"decodeentities", "&lt;a&amp;b&gt;", "<a&b>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.argument);
    Arguments args;
    args.Text(c.argument);
    EXPECT_EQ(text(Call(c.name, args)), c.expected);
  }

  Arguments none;
  std::string id = text(Call("makesessionid", none));
  // Only the length of the session id is checked, 32 characters.
  EXPECT_EQ(id.size(), 32u);
  Call("tarn_output_flush", none);
  // The host counts flushes instead of writing output.
  EXPECT_EQ(program.flushes, 1);

  Arguments language;
  language.Text("de-DE");
  Call("tarn_setlanguage", language);
  Call("tarn_setdefaultlanguage", language);
  Arguments database;
  database.Text("shop");
  Call("tarn_setdefaultdatabase", database);
  EXPECT_EQ(program.language, "de-DE");
  EXPECT_EQ(program.defaultLanguage, "de-DE");
  EXPECT_EQ(program.defaultDatabase, "shop");

  Arguments header;
  header.Text("X-Tarn").Text("yes");
  // The header call returns 1, and the host records the name and value as one pair.
  EXPECT_EQ(Integer("tarn_output_header", header), 1);
  ASSERT_EQ(program.headers.size(), 1u);
  EXPECT_EQ(program.headers[0], (std::pair<std::string, std::string>("X-Tarn", "yes")));

  Arguments sleep;
  sleep.Integer(25);
  Call("tarn_sleep", sleep);
  // The host records the requested milliseconds as slept.
  EXPECT_EQ(program.slept, 25);
}

// A plain TnFOREACH walks with tarn_array_min, tarn_array_max and
// tarn_array_next: tnc with no option finds them through the registry stand-in.
TEST(SystemLoop, PlainForEachCompilesWithTncAlone) {
  // Scratch directory for the page source, the compiled output and tnc's temporary files.
  test::ScratchDir scratch("tarn_system");
  const std::filesystem::path& root = scratch.path();
  ASSERT_FALSE(root.empty());
  test::write_file(root / "page.tn",
                   "<TnFOREACH ITERATOR=\"l.v\" ARRAY=\"l.a\">{l.v}</TnFOREACH>\n");
  // PATH points nowhere, so tnc cannot find anything on the search path; TMPDIR keeps its
  // temporary files inside the scratch directory.
  auto outcome = test::run_program(TARN_BIN_DIR "/tnc", {"tnc", (root / "page.tn").string()},
                                   {"PATH=/nonexistent", "TMPDIR=" + root.string()});
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  // Success is the exit status 0 and a compiled page.tnc beginning with "Tarn"; tnc's output is
  // printed on failure.
  EXPECT_EQ(test::read_file(root / "page.tnc").substr(0, 4), "Tarn");
}

}  // namespace

namespace {

TEST(SystemPage, Tnc1CompilesCallsOfEveryFunction) {
  // Builds on the support helper, given only the library path; it is run outside the fixture, so
  // no block counting applies.
  test::expect_every_function_compiles(kLibrary);
}

}  // namespace
