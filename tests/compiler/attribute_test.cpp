/*
 * Unit tests for AttributeValue and AttributeList. They cover splitting a path into steps,
 * checking index literals, the setters refusing a second value, parsing variables with scope
 * prefixes, filter text and filter type, and list growth and reset. A RecordingParser receives the
 * VariableIndex calls, and its events string is compared as text. Win32CompilerApplication
 * supplies the pedantic masks for the unscoped-variable cases. Each case builds a fresh
 * AttributeValue, so no state passes from one case to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/AttributeValue.h"
#include "compiler/CompilerOutput.h"
#include "compiler/Win32CompilerApplication.h"
#include "framework/Output.h"
#include "tests/compiler/RecordingParser.h"

using namespace compiler;

namespace {

// Renders each step that PathSteps yields as ':' or '[' followed by its text and a space, so a
// whole walk compares as one string. For example, ':name[3]' gives ':name [3 ', since the closing
// bracket is not part of the step text.
std::string steps(const std::string& path) {
  PathSteps walk(path.data(), int32_t(path.size()));
  std::string out;
  PathStep step;
  while (walk.Next(&step)) out += (step.index ? "[" : ":") + std::string(step.text, size_t(step.length)) + " ";
  return out;
}

// The cases pin down the walk. A leading bare word counts as a name step. Trailing whitespace is
// dropped. Empty steps such as '::[]' yield nothing. An index step keeps inner spaces up to its
// ']'.
TEST(AttributeValue, PathSteps) {
  struct Case {
    const char* path;
    const char* steps;
  } cases[] = {
      {":name[3]", ":name [3 "},
      {"[1][2]:a:b", "[1 [2 :a :b "},
      {"lead:x", ":lead :x "},
      {":a[3] \t\n", ":a [3 "},
      {"::[]", ""},
      {"", ""},
      {"[b c]", "[b c "},
  };
  for (const auto& c : cases) EXPECT_EQ(steps(c.path), c.steps) << c.path;
}

// CheckIndex trims a passing step to its leading digits: '3a' keeps '3' and '12 ' keeps '12'.
// Leading zeros stay when the value is positive, as in '007'. A sign, a letter first, '1.5', a
// zero value such as '0' or '00', and empty text all fail with diagnostic 118.
TEST(AttributeValue, LiteralIndexMustBeAPositiveInteger) {
  struct Case {
    const char* index;
    const char* kept;  // null: error 118
  } cases[] = {{"3", "3"}, {"3a", "3"}, {"12 ", "12"}, {"007", "007"}, {"b3", nullptr}, {"-1", nullptr},
               {"1.5", nullptr}, {"0", nullptr}, {"00", nullptr}, {"b", nullptr}, {"", nullptr}};
  for (const auto& c : cases) {
    AttributeValue value;
    // The third member marks the step as an index, the same flag that steps() reads to print '['.
    PathStep step{c.index, int32_t(std::string(c.index).size()), true};
    // A return of 1 means failure, with the diagnostic recorded on the value. On success the
    // step's length is shortened in place.
    int32_t failed = value.CheckIndex(&step);
    if (c.kept) {
      EXPECT_EQ(failed, 0) << c.index;
      EXPECT_EQ(std::string(step.text, size_t(step.length)), c.kept);
      EXPECT_EQ(value.diagnostic, 0);
    } else {
      EXPECT_EQ(failed, 1) << c.index;
      EXPECT_EQ(value.diagnostic, 118) << c.index;
      EXPECT_STREQ(value.message.CStr(), "Array index is not a positive integer");
    }
  }
}

// Each setter takes one value per attribute. A second SetText or SetConstant returns 1, sets
// diagnostic 171 and keeps the first value. A value that holds a constant also refuses BeginCode,
// which returns nullptr. It refuses SetVariable too, reported as 170 with its own message.
TEST(AttributeValue, SettersKeepDiagnosticsForRepeats) {
  RecordingParser parser;
  AttributeValue value;
  EXPECT_TRUE(value.IsEmpty());
  EXPECT_EQ(value.SetText("a", 1, Value_String), 0);
  EXPECT_FALSE(value.IsEmpty());
  EXPECT_EQ(value.SetText("b", 1, Value_String), 1);
  EXPECT_EQ(value.diagnostic, 171);
  EXPECT_STREQ(value.message.CStr(), "Attribute is used more than once");
  EXPECT_STREQ(value.text->CStr(), "a");

  AttributeValue constant;
  EXPECT_EQ(constant.SetConstant(4, Value_Flag), 0);
  EXPECT_EQ(constant.SetConstant(5, Value_Flag), 1);
  EXPECT_EQ(constant.constant, 4);
  EXPECT_EQ(constant.BeginCode(Value_String), nullptr);
  EXPECT_EQ(constant.SetVariable(&parser, "l.x", 3, Value_Variable), 1);
  EXPECT_EQ(constant.diagnostic, 170);
  EXPECT_STREQ(constant.message.CStr(), "Too many NAME attributes");

  AttributeValue code;
  // BeginCode returns the StringOutput that the value keeps in its code member.
  StringOutput* collector = code.BeginCode(Value_Variable);
  ASSERT_NE(collector, nullptr);
  EXPECT_EQ(code.code, collector);
  EXPECT_EQ(code.SetConstant(1, Value_String), 1);
  // Empty clears the code, the diagnostic and the kind. Afterwards valueKind reads Value_String
  // even though BeginCode was given Value_Variable.
  code.Empty();
  EXPECT_TRUE(code.IsEmpty());
  EXPECT_EQ(code.diagnostic, 0);
  EXPECT_EQ(code.valueKind, Value_String);
}

// SetVariable splits a scope prefix from the name, reports the name through VariableIndex and
// keeps what follows the name as the path. 'g.x:name[3]' records x with scope 1 and keeps
// ':name[3]'. 'db.d.x' records x and then db, both with scope 3. 'x y' has no prefix and records
// only x, with scope 5. A localized token passes 'greeting:x' whole as the name, yet ':x' is kept
// as the path as well.
TEST(AttributeValue, ParseVariable) {
  struct Case {
    const char* text;
    int32_t kind;
    int32_t scope;
    const char* index;  // the VariableIndex call
    const char* path;
  } cases[] = {
      {"g.x:name[3]", Value_Variable, Scope_Global, "index x scope 1\n", ":name[3]"},
      {"l.count", Value_Variable, Scope_Local, "index count scope 0\n", nullptr},
      {"s.a[2]", Value_Variable, Scope_System, "index a scope 2\n", "[2]"},
      {"x y", Value_Variable, Scope_None, "index x scope 5\n", nullptr},
      {"db.d.x", Value_Variable, Scope_Database, "index x scope 3\nindex db scope 3\n", nullptr},
      {"greeting:x", Value_LocalizedToken, Scope_LocalizedToken, "index greeting:x scope 4\n", ":x"},
  };
  for (const auto& c : cases) {
    RecordingParser parser;
    AttributeValue value;
    EXPECT_EQ(value.SetVariable(&parser, c.text, int32_t(std::string(c.text).size()), c.kind), 0) << c.text;
    EXPECT_EQ(value.scope, c.scope) << c.text;
    EXPECT_EQ(parser.events, c.index) << c.text;
    // constant is expected to be 7 in every case, whatever the name or scope.
    EXPECT_EQ(value.constant, 7);
    if (c.path) {
      ASSERT_NE(value.path, nullptr) << c.text;
      EXPECT_STREQ(value.path->CStr(), c.path);
    } else {
      EXPECT_EQ(value.path, nullptr) << c.text;
    }
  }
}

// An unscoped name is checked against the pedantic masks. With 'scope' in the warning mask it
// yields diagnostic 10, and in the error mask 189. With 'scope' as a warning and 'all' as an error
// it still yields 10. Masks that name other things leave it silent.
TEST(AttributeValue, UnscopedVariablesUnderPedanticMasks) {
  char program[] = "tnc1";
  char* argv[] = {program, nullptr};
  struct Case {
    const char* warn;
    const char* error;
    int32_t diagnostic;
  } cases[] = {{"scope", nullptr, 10}, {nullptr, "scope", 189}, {"scope", "all", 10}, {"lock", "capture", 0}};
  for (const auto& c : cases) {
    Win32CompilerApplication application(1, argv);
    // Replaces the application's output with a NullOutput and deletes the output that SetOutput
    // returns.
    delete application.SetOutput(new NullOutput(nullptr));
    if (c.warn) application.SetPedantic(c.warn, 0);
    if (c.error) application.SetPedantic(c.error, 1);
    RecordingParser parser(&application);
    AttributeValue value;
    // SetVariable returns 1 exactly in the cases that set a diagnostic.
    EXPECT_EQ(value.SetVariable(&parser, "x", 1, Value_Variable), c.diagnostic ? 1 : 0);
    EXPECT_EQ(value.diagnostic, c.diagnostic);
    if (c.diagnostic) {
      EXPECT_STREQ(value.message.CStr(), "Unscoped variable \"x\"");
    }
    // The variable is still declared.
    EXPECT_EQ(parser.events, "index x scope 5\n");
  }
}

// FilterText trims whitespace. When the text is wrapped in braces it strips them and the spaces
// inside, and reports braced as 1. '{x', with no closing brace, comes back whole with braced 0. A
// value with no text fails with 145.
TEST(AttributeValue, Filters) {
  struct Case {
    const char* text;
    const char* filter;
    int32_t braced;
  } cases[] = {{"{ l.a eq 1 }", "l.a eq 1", 1}, {"  name  ", "name", 0}, {"{}", "", 1}, {"{x", "{x", 0}};
  for (const auto& c : cases) {
    AttributeValue value;
    value.SetText(c.text, int32_t(std::string(c.text).size()), Value_String);
    const char* filter;
    int32_t length, braced;
    ASSERT_TRUE(value.FilterText(&filter, &length, &braced));
    EXPECT_EQ(std::string(filter, size_t(length)), c.filter);
    EXPECT_EQ(braced, c.braced);
  }
  AttributeValue missing;
  const char* filter;
  int32_t length, braced;
  EXPECT_FALSE(missing.FilterText(&filter, &length, &braced));
  EXPECT_EQ(missing.diagnostic, 145);
  EXPECT_STREQ(missing.message.CStr(), "Invalid filter string");

  struct Type {
    const char* text;
    int32_t type;
  } types[] = {{"variable", 0}, {"VARIABLE", 0}, {"Expression", 1}, {"expr", 2}, {"variables", 2}};
  // FilterType gives 0 for 'variable' in any case, 1 for 'Expression' and 2 for anything else,
  // including 'expr' and 'variables'. A value that was never set gives 1.
  for (const auto& t : types) {
    AttributeValue value;
    value.SetText(t.text, int32_t(std::string(t.text).size()), Value_String);
    EXPECT_EQ(value.FilterType(), t.type) << t.text;
  }
  EXPECT_EQ(AttributeValue().FilterType(), 1);
}

// The list starts with 15 slots. Slot(20) grows it to 30 and keeps earlier values, and Highest
// tracks the largest slot touched. AnyEmpty(3) is true while slot 0 or 1 is unset.
TEST(AttributeList, GrowsAndPrepares) {
  AttributeList list(nullptr, 15, 10);
  list.Slot(2)->SetText("two", 3, Value_String);
  list.Slot(20)->SetText("twenty", 6, Value_String);
  EXPECT_EQ(list.Count(), 30);
  EXPECT_EQ(list.Highest(), 20);
  // Values survive the growth.
  EXPECT_STREQ(list.Slot(2)->text->CStr(), "two");
  EXPECT_TRUE(list.AnyEmpty(3));
  list.Slot(0)->SetConstant(1, Value_String);
  list.Slot(1)->SetConstant(2, Value_String);
  EXPECT_FALSE(list.AnyEmpty(3));
  // Prepare grows the list to at least the size asked for, empties every slot and resets Highest
  // to -1. After it, Given is false for any index, including -1.
  list.Prepare(40);
  EXPECT_GE(list.Count(), 40);
  EXPECT_EQ(list.Highest(), -1);
  EXPECT_FALSE(list.Given(2));
  EXPECT_FALSE(list.Given(-1));
  EXPECT_TRUE(list.Slot(2)->IsEmpty());
  EXPECT_TRUE(list.AnyEmpty(1));
}

}  // namespace
