/*
 * Unit tests, run with GoogleTest, for the Variable value holder and its immutable and null
 * variants. Most tests build a variable through one constructor or setter. They then read back its
 * text, integer, double, truth and emptiness and check that the results match whatever order the
 * forms are read in. Other tests check the valid-form bit flags left after each store,
 * NumericValue's error reporting, copying between variables, reference counting and VariableList's
 * ownership of references. Each test wraps its variables in Held so its one reference is released
 * at scope end, and Probe observes the final deletion.
 */
#include "framework/Variable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace {

// Copies exactly s.length bytes, so comparisons see the stored text whether or not the buffer
// holds a terminating NUL.
std::string str(const String& s) { return std::string(s.CStr(), size_t(s.length)); }

// Owns one reference to a new variable for the length of a test.
struct Held {
  // Each Held releases once when destroyed, so it must wrap a freshly made reference and must not
  // be copied.
  Variable* v;
  explicit Held(Variable* v) : v(v) {}
  ~Held() { v->Release(); }
  Variable* operator->() const { return v; }
};

// Records its own deletion.
struct Probe : Variable {
  // Points at a flag owned by the test, which must outlive the Probe.
  bool* deleted;
  explicit Probe(bool* deleted) : deleted(deleted) {}
  ~Probe() override { *deleted = true; }
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Text is false only when it is empty or made of zeros with at most one point: "00." is false,
// while "0.0.0" has two points and " 0", "-0" and "0 " have another byte, so they are true.
TEST(TextIsTrue, ZerosWithOnePointAreFalse) {
  const struct {
    const char* text;
    bool truth;
  } cases[] = {
      {"", false},     {"0", false},     {"000", false},  {"0.0", false}, {".", false},
      {".0", false},   {"00.", false},   {"-0", true},    {" 0", true},   {"0.0.0", true},
      {"..", true},    {"false", true},  {"1", true},     {"0.01", true}, {"0 ", true},
  };
  for (const auto& c : cases) {
    // Both overloads are checked: the pointer-plus-length one and the String one.
    EXPECT_EQ(text_is_true(c.text, int32_t(strlen(c.text))), c.truth) << '"' << c.text << '"';
    EXPECT_EQ(text_is_true(String(c.text)), c.truth) << '"' << c.text << '"';
  }
  // Only the given length counts: bytes after it, a NUL included, are not read.
  EXPECT_FALSE(text_is_true("01", 1));
  // With length 2 the NUL is counted as a non-zero byte, so the text is true.
  EXPECT_TRUE(text_is_true("0\0", 2));
}

// Values are truncated toward zero. When the truncated value falls outside the int32 range, or the
// input is infinite or NaN, the result is INT32_MIN, even for large positive inputs. For example,
// -2147483648.9 truncates to INT32_MIN and fits, while 2147483648.0 does not fit and also yields
// INT32_MIN.
TEST(DoubleToInt32, TruncatesAndSaturatesOutOfRange) {
  const struct {
    double value;
    int32_t expected;
  } cases[] = {
      {2.7, 2},
      {-2.7, -2},
      {-0.0, 0},
      {2147483647.9, 2147483647},
      {-2147483648.9, INT32_MIN},
      {2147483648.0, INT32_MIN},
      {-2147483649.0, INT32_MIN},
      {3000000000.0, INT32_MIN},
      {-3000000000.0, INT32_MIN},
      {1e300, INT32_MIN},
      {kInf, INT32_MIN},
      {-kInf, INT32_MIN},
      {kNaN, INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(double_to_int32(c.value), c.expected) << c.value;
}

// One way of giving a variable its value, with everything that can be read back.
struct ConversionCase {
  const char* what;
  // Returns a new variable carrying one reference, which the test takes over with Held.
  std::function<Variable*()> make;
  const char* text;
  int integer;
  // The other fields give what Value, Value_Integer, IsTrue and IsEmpty must return.
  double number;  // NaN means NaN expected
  bool truth;
  bool empty;
};

// NaN never compares equal to itself, so an expected NaN is checked with isnan instead of
// EXPECT_EQ.
void ExpectDouble(double actual, double expected, const char* what) {
  if (std::isnan(expected))
    EXPECT_TRUE(std::isnan(actual)) << what;
  else
    EXPECT_EQ(actual, expected) << what;
}

// Makes a variable named "v" whose text is t with its strlen length.
Variable* Text(const char* t) { return new Variable("v", 1, t, int32_t(strlen(t))); }
// Starts from an unset variable and applies one setter to it.
Variable* Set(std::function<void(Variable*)> store) {
  auto* v = new Variable("v", 1);
  store(v);
  return v;
}

// Cases that are easy to misread: "12abc" converts to 0 yet is true. "4294967297" (2^32 + 1) wraps
// to integer 1, while its double stays exact. The double 1e-30 prints as "0" but is true, because
// truth follows the number. Printed decimals stop at 20 and are rounded. The text "-0" is true,
// but the double -0 is false.
const ConversionCase kConversions[] = {
    {"int 5", [] { return new Variable("v", 1, 5); }, "5", 5, 5, true, false},
    {"int 0", [] { return new Variable("v", 1, 0); }, "0", 0, 0, false, false},
    {"int min", [] { return new Variable("v", 1, INT32_MIN); }, "-2147483648", INT32_MIN, -2147483648.0, true, false},
    {"double 2.7", [] { return new Variable("v", 1, 2.7); }, "2.7", 2, 2.7, true, false},
    {"double -2.7", [] { return new Variable("v", 1, -2.7); }, "-2.7", -2, -2.7, true, false},
    {"double NaN", [] { return new Variable("v", 1, kNaN); }, "NaN", INT32_MIN, kNaN, true, false},
    {"double 3e9", [] { return new Variable("v", 1, 3000000000.0); }, "3000000000", INT32_MIN, 3e9, true, false},
    {"double -3e9", [] { return new Variable("v", 1, -3000000000.0); }, "-3000000000", INT32_MIN, -3e9, true, false},
    {"double inf", [] { return new Variable("v", 1, kInf); }, "Infinity", INT32_MIN, kInf, true, false},
    {"double -0", [] { return new Variable("v", 1, -0.0); }, "-0", 0, -0.0, false, false},
    {"double 1e-30", [] { return new Variable("v", 1, 1e-30); }, "0", 0, 1e-30, true, false},
    {"double past 20 decimals", [] { return new Variable("v", 1, 1.2345678901234567e-5); }, "0.00001234567890123457", 0,
     1.2345678901234567e-5, true, false},
    {"set double -0", [] { return Set([](Variable* v) { v->SetValue_Double(-0.0); }); }, "-0", 0, -0.0, false, false},
    {"set double NaN", [] { return Set([](Variable* v) { v->SetValue_Double(kNaN); }); }, "NaN", INT32_MIN, kNaN, true, false},
    {"set double 0.5", [] { return Set([](Variable* v) { v->SetValue_Double(0.5); }); }, "0.5", 0, 0.5, true, false},
    {"set int 0", [] { return Set([](Variable* v) { v->SetValue_Integer(0); }); }, "0", 0, 0, false, false},
    {"set int -12", [] { return Set([](Variable* v) { v->SetValue_Integer(-12); }); }, "-12", -12, -12, true, false},
    {"text 1.50", [] { return Text("1.50"); }, "1.50", 1, 1.5, true, false},
    {"text 12abc", [] { return Text("12abc"); }, "12abc", 0, 0, true, false},
    {"text -7", [] { return Text("-7"); }, "-7", -7, -7, true, false},
    {"text blank 42", [] { return Text(" 42"); }, " 42", 42, 42, true, false},
    {"text wraps", [] { return Text("4294967297"); }, "4294967297", 1, 4294967297.0, true, false},
    {"text 3e9 saturates", [] { return Text("3e9"); }, "3e9", INT32_MIN, 3e9, true, false},
    {"text -2.9", [] { return Text("-2.9"); }, "-2.9", -2, -2.9, true, false},
    {"text 1e400", [] { return Text("1e400"); }, "1e400", INT32_MIN, kInf, true, false},
    {"text 0.0", [] { return Text("0.0"); }, "0.0", 0, 0, false, false},
    {"text 0.0.0", [] { return Text("0.0.0"); }, "0.0.0", 0, 0, true, false},
    {"text -0", [] { return Text("-0"); }, "-0", 0, -0.0, true, false},
    {"text empty", [] { return Text(""); }, "", 0, 0, false, true},
    {"text nan", [] { return Text("nan"); }, "nan", INT32_MIN, kNaN, true, false},
    {"unset", [] { return new Variable("v", 1); }, "", 0, 0, false, true},
    {"unnamed", [] { return new Variable(); }, "", 0, 0, false, true},
    {"text by String", [] { return new Variable(String("v"), String("0")); }, "0", 0, 0, false, false},
    {"adopted text", [] {
       // The 16-byte buffer holds the 4 text bytes with no terminator. It is passed with its
       // length 4 and capacity 16 and is not freed here.
       char* buffer = static_cast<char*>(malloc(16));
       memcpy(buffer, "8.25", 4);
       return new Variable("v", 1, buffer, 4, 16);
     }, "8.25", 8, 8.25, true, false},
    {"set text", [] { return Set([](Variable* v) { v->SetValue("0.", 2); }); }, "0.", 0, 0, false, false},
    {"set nocopy", [] { return Set([](Variable* v) { v->SetValue_Nocopy(strdup("17"), 2, 3); }); }, "17", 17, 17, true, false},
};

// Each case starts from a fresh variable, and every form is read starting with the text. Every
// case must remain a scalar.
TEST(VariableConversion, EveryFormReadsBackTheSameValue) {
  for (const auto& c : kConversions) {
    Held v(c.make());
    EXPECT_EQ(str(v->Value()), c.text) << c.what;
    EXPECT_EQ(v->Value_Integer(), c.integer) << c.what;
    ExpectDouble(v->Value_Double(), c.number, c.what);
    EXPECT_EQ(v->IsTrue(), c.truth) << c.what;
    EXPECT_EQ(v->IsEmpty(), c.empty) << c.what;
    EXPECT_EQ(v->Shape(), VariableShape::Scalar) << c.what;
  }
}

// The truth must not depend on which forms were read first.
TEST(VariableConversion, TruthIsTheSameBeforeAndAfterConversions) {
  // The first check runs IsTrue before any other form has been derived and cached.
  for (const auto& c : kConversions) {
    Held fresh(c.make());
    EXPECT_EQ(fresh->IsTrue(), c.truth) << c.what;
    // Orders 0, 1 and 2 each cache a different form first, then all of them, and check truth after
    // each step.
    for (int order = 0; order < 3; ++order) {
      Held v(c.make());
      if (order == 0) v->Value();
      if (order == 1) v->Value_Integer();
      if (order == 2) v->Value_Double();
      EXPECT_EQ(v->IsTrue(), c.truth) << c.what << " order " << order;
      v->Value();
      v->Value_Integer();
      v->Value_Double();
      EXPECT_EQ(v->IsTrue(), c.truth) << c.what << " order " << order << " after all";
    }
  }
}

// A cached text may be rounded; reparsing it must not replace a stored double.
TEST(VariableConversion, NumericValueIsTheSameBeforeAndAfterTheTextIsRead) {
  for (const auto& c : kConversions) {
    Held v(c.make());
    int error = -1;
    ExpectDouble(v->NumericValue(&error), c.number, c.what);
    // Reading the text caches a possibly rounded text, such as the 20-decimal one. The next
    // NumericValue must return the stored double unchanged rather than reparsing that text.
    v->Value();
    ExpectDouble(v->NumericValue(&error), c.number, c.what);
    ExpectDouble(v->Value_Double(), c.number, c.what);
    EXPECT_EQ(v->IsTrue(), c.truth) << c.what;
  }
}

// Each cached form is derived from the forms valid at that moment: the
// double takes precedence over the text, the integer over nothing.
TEST(VariableConversion, CachedFormsFollowWhatWasReadBefore) {
  Held wrapsFirst(Text("4294967297"));
  // With only the text valid, the integer is parsed from "4294967297" and wraps to 1.
  EXPECT_EQ(wrapsFirst->Value_Integer(), 1);  // integer text wraps
  Held saturatesAfterDouble(Text("4294967297"));
  saturatesAfterDouble->Value_Double();
  // Once the double 4294967297.0 is cached, the integer is derived from it instead, and being out
  // of range it becomes INT32_MIN.
  EXPECT_EQ(saturatesAfterDouble->Value_Integer(), INT32_MIN);  // the double saturates
  Held unset(new Variable());
  // Reading the integer of an unset variable stores 0. After that the text is "0", so the variable
  // is no longer empty, though still false.
  EXPECT_EQ(unset->Value_Integer(), 0);
  EXPECT_EQ(str(unset->Value()), "0");
  EXPECT_FALSE(unset->IsEmpty());
  EXPECT_FALSE(unset->IsTrue());
}

TEST(VariableConversion, DoubleConstructorHoldsTheIntegerWithoutConversion) {
  Held v(new Variable("d", 1, 2.7));
  // The double constructor also stores the truncated integer 2 and marks both forms valid, while
  // ValueType still reports Double.
  EXPECT_EQ(v->valid, Variable::kIntegerValid | Variable::kNumberValid);
  EXPECT_EQ(v->ValueType(), ValueType::Double);
  EXPECT_EQ(v->integer, 2);
  Held i(new Variable("i", 1, 5));
  // The integer constructor marks only the integer form valid, yet the number field already reads
  // 5.0.
  EXPECT_EQ(i->valid, Variable::kIntegerValid);
  EXPECT_EQ(i->ValueType(), ValueType::Integer);
  EXPECT_EQ(i->number, 5.0);
}

// After all three forms are read, the flags hold all three. Each setter then resets them to the
// single form it stored, and later reads are derived from that form alone.
TEST(VariableConversion, StoringKeepsExactlyOneForm) {
  Held v(new Variable("v", 1, "12", 2));
  v->Value_Integer();
  v->Value_Double();
  EXPECT_EQ(v->valid, Variable::kTextValid | Variable::kIntegerValid | Variable::kNumberValid);
  v->SetValue_Integer(3);
  EXPECT_EQ(v->valid, Variable::kIntegerValid);
  EXPECT_EQ(str(v->Value()), "3");
  v->SetValue_Double(0.25);
  EXPECT_EQ(v->valid, Variable::kNumberValid);
  EXPECT_EQ(v->ValueType(), ValueType::Double);
  EXPECT_EQ(str(v->Value()), "0.25");
  v->SetValue("x", 1);
  EXPECT_EQ(v->valid, Variable::kTextValid);
  EXPECT_EQ(v->ValueType(), ValueType::Text);
  // Text that is not a number reads as double 0.
  EXPECT_EQ(v->Value_Double(), 0.0);
}

TEST(VariableConversion, NumberTakesPrecedenceOverIntegerForText) {
  // The integer is saturated to INT32_MIN, so the text is printed from the number as "3000000000".
  Held v(new Variable("v", 1, 3000000000.0));  // integer saturated, number exact
  EXPECT_EQ(str(v->Value()), "3000000000");
}

// Unparsable or overflowing text reports error 1 and leaves the number uncached. Empty text gives
// 0 with no error and is cached.
TEST(VariableNumericValue, ReparsesTextAndReportsItsError) {
  const struct {
    const char* text;
    double value;
    int error;
    bool numberValid;
  } cases[] = {
      {"3.5", 3.5, 0, true}, {"abc", 0, 1, false}, {"", 0, 0, true}, {"1e400", kInf, 1, false}, {"-2", -2, 0, true},
  };
  for (const auto& c : cases) {
    Held v(Text(c.text));
    int error = -1;
    EXPECT_EQ(v->NumericValue(&error), c.value) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ((v->valid & Variable::kNumberValid) != 0, c.numberValid) << c.text;
  }
}

TEST(VariableNumericValue, OtherShapesAndForms) {
  int error = -1;
  Held integer(new Variable("i", 1, 7));
  EXPECT_EQ(integer->NumericValue(&error), 7.0);
  EXPECT_EQ(error, 0);
  // Converting from the integer caches the number form.
  EXPECT_TRUE(integer->valid & Variable::kNumberValid);

  Held number(Set([](Variable* v) { v->SetValue_Double(-1.5); }));
  EXPECT_EQ(number->NumericValue(&error), -1.5);
  EXPECT_EQ(error, 0);

  Held unset(new Variable());
  error = -1;
  EXPECT_EQ(unset->NumericValue(&error), 0.0);
  EXPECT_EQ(error, 0);
  // An unset variable reads as 0 without caching any form.
  EXPECT_EQ(unset->valid, 0u);

  Held array(new Variable());
  // A second argument of 1 creates the missing element, which turns the variable into an
  // aggregate. With 0, Element only finds an element that already exists.
  array->Element(AggregateIndex(1), 1)->SetValue("5", 1);
  EXPECT_EQ(array->NumericValue(&error), 0.0);
  // An aggregate has no numeric value: it reports error 1, and its integer and double read as 0.
  EXPECT_EQ(error, 1);
  EXPECT_EQ(array->Value_Integer(), 0);
  EXPECT_EQ(array->Value_Double(), 0.0);
}

TEST(VariableClear, EmptiesValueAndShape) {
  Held v(Text("abc"));
  // Clear removes every cached form and sets ValueType to None.
  v->Clear();
  EXPECT_EQ(v->valid, 0u);
  EXPECT_EQ(v->ValueType(), ValueType::None);
  EXPECT_TRUE(v->IsEmpty());
  EXPECT_EQ(str(v->Value()), "");

  Held array(new Variable());
  array->Element(AggregateIndex(2), 1)->SetValue("x", 1);
  // Clearing also drops the elements and returns the variable to scalar shape.
  array->Clear();
  EXPECT_EQ(array->Shape(), VariableShape::Scalar);
  EXPECT_EQ(array->Elements(), nullptr);
  EXPECT_TRUE(array->IsEmpty());
}

TEST(VariableSetValue, ScalarIntoAggregateDropsElements) {
  Held array(new Variable());
  array->Element(AggregateIndex(1), 1)->SetValue("x", 1);
  // Storing a scalar into an aggregate frees its elements and makes it scalar.
  array->SetValue_Integer(4);
  EXPECT_EQ(array->Shape(), VariableShape::Scalar);
  EXPECT_EQ(array->Elements(), nullptr);
  EXPECT_EQ(str(array->Value()), "4");
}

TEST(VariableSetName, KeepsNameForStringWithoutBuffer) {
  Held v(new Variable("first", 5));
  // A String with no buffer leaves the current name in place.
  v->SetName(String());
  EXPECT_EQ(str(v->Name()), "first");
  v->SetName(String("second"));
  EXPECT_EQ(str(v->Name()), "second");
}

TEST(VariableSetValueVariable, CopiesEveryValidForm) {
  Held source(new Variable("s", 1, 2.5));
  source->Value();
  Held copy(new Variable("c", 1));
  // SetValue_Variable returns 1. It copies the valid flags and every cached form, including the
  // integer 2, but keeps the copy's own name.
  EXPECT_EQ(copy->SetValue_Variable(source.v), 1);
  EXPECT_EQ(copy->valid, source->valid);
  EXPECT_EQ(copy->ValueType(), ValueType::Double);
  EXPECT_EQ(str(copy->Value()), "2.5");
  EXPECT_EQ(copy->integer, 2);
  EXPECT_EQ(str(copy->Name()), "c");
}

TEST(VariableSetValueVariable, UnsetSourceCachesItsEmptyText) {
  Held source(new Variable("s", 1));
  Held copy(Text("old"));
  // Copying from an unset source first caches the source's empty text. The copy then marks its
  // text valid while ValueType remains None.
  copy->SetValue_Variable(source.v);
  EXPECT_EQ(source->valid, Variable::kTextValid);
  EXPECT_EQ(copy->valid, Variable::kTextValid);
  EXPECT_EQ(copy->ValueType(), ValueType::None);
  EXPECT_EQ(str(copy->Value()), "");
  EXPECT_TRUE(copy->IsEmpty());
}

TEST(VariableSetValueVariable, FromItselfChangesNothing) {
  Held v(Text("keep"));
  v->Value_Integer();
  uint32_t valid = v->valid;
  // Copying a variable onto itself returns 1 and leaves its flags and text unchanged.
  EXPECT_EQ(v->SetValue_Variable(v.v), 1);
  EXPECT_EQ(v->valid, valid);
  EXPECT_EQ(str(v->Value()), "keep");
}

TEST(VariableSetValueVariable, FromNullEmpties) {
  Held v(Text("full"));
  Held null(new NULLVariable());
  // A null source leaves no valid form at all, not even an empty text.
  v->SetValue_Variable(null.v);
  EXPECT_EQ(v->valid, 0u);
  EXPECT_EQ(v->ValueType(), ValueType::None);
  EXPECT_TRUE(v->IsEmpty());
  EXPECT_FALSE(v->IsTrue());
  EXPECT_EQ(str(v->Value()), "");
}

TEST(VariableSetValueVariable, FromOwnElementCopiesBeforeDroppingElements) {
  Held v(new Variable());
  v->Element(AggregateIndex(1), 1)->SetValue("inner", 5);
  Variable* element = v->Element(AggregateIndex(1), 0);
  // The element is owned by v's elements. The value must be taken before the elements are dropped
  // for the scalar store, or it would be read from a freed element.
  v->SetValue_Variable(element);
  EXPECT_EQ(v->Shape(), VariableShape::Scalar);
  EXPECT_EQ(str(v->Value()), "inner");
}

TEST(VariableCopyConstructor, CopiesNameAndValue) {
  Held source(new Variable("name", 4, 9));
  // A stack copy starts with its own count of 1 and is destroyed at scope end, not released.
  Variable copy(*source.v);
  EXPECT_EQ(str(copy.Name()), "name");
  EXPECT_EQ(copy.Value_Integer(), 9);
  EXPECT_EQ(copy.RefCount(), 1);
}

TEST(VariableRefCount, ReleaseDeletesOnlyAtZero) {
  bool deleted = false;
  // A new variable starts with one reference, and only the release that brings the count to zero
  // runs the destructor.
  auto* v = new Probe(&deleted);
  EXPECT_EQ(v->RefCount(), 1);
  v->Retain();
  EXPECT_EQ(v->RefCount(), 2);
  v->Release();
  EXPECT_FALSE(deleted);
  EXPECT_EQ(v->RefCount(), 1);
  v->Release();
  EXPECT_TRUE(deleted);
}

TEST(VariableIdentity, PlainVariableIsItsOwnIdentity) {
  Held v(new Variable());
  // A plain variable is its own next and real identity, and Scratch returns its own scratch
  // member.
  EXPECT_EQ(v->NextIdentity(), v.v);
  EXPECT_EQ(v->RealIdentity(), v.v);
  EXPECT_EQ(v->Kind(), VariableKind::Plain);
  EXPECT_EQ(v->NativeType(), ValueType::Text);
  EXPECT_EQ(&v->Scratch(), &v->scratch);
}

TEST(ImmutableVariable, RefusesEveryChange) {
  Held v(new ImmutableVariable("c", 1, "const", 5));
  Held other(Text("other"));
  // Each change returns 1, and the ones that return nothing fake that 1. After every change the
  // value, shape and kind must be unchanged.
  const std::function<int(Variable*)> changes[] = {
      [](Variable* v) { return v->SetValue("x", 1); },
      [](Variable* v) { return v->SetValue_Integer(1); },
      [](Variable* v) { return v->SetValue_Double(1.5); },
      [&](Variable* v) { return v->SetValue_Variable(other.v); },
      [](Variable* v) { return v->SetValue_Nocopy(strdup("freed"), 5, 6); },
      [](Variable* v) { v->Clear(); return 1; },
      [](Variable* v) { v->SetElement(AggregateIndex(1), v); return 1; },
      [&](Variable* v) { v->Insert_Array_Element(0, other.v); return 1; },
      [](Variable* v) { v->Delete_Array_Elements(1, -1, 1); return 1; },
      [&](Variable* v) { v->Array_Merge(other.v, 1, 1, 1, 0); return 1; },
      [&](Variable* v) { v->Array_Copy(other.v, 1, 1, 1, 0); return 1; },
      [&](Variable* v) { v->Make_Reference(other.v); return 1; },
  };
  for (const auto& change : changes) {
    EXPECT_EQ(change(v.v), 1);
    EXPECT_EQ(str(v->Value()), "const");
    EXPECT_EQ(v->Shape(), VariableShape::Scalar);
    EXPECT_EQ(v->Kind(), VariableKind::Plain);
  }
  // No refused change may keep a reference to other.
  EXPECT_EQ(other->RefCount(), 1);
}

TEST(ImmutableVariable, LookupsNeverCreate) {
  Held v(new ImmutableVariable());
  EXPECT_EQ(v->Element(AggregateIndex(1), 0), nullptr);
  // With create set, a lookup returns a null variable instead of adding an element. The same null
  // variable is returned for string keys.
  Variable* null = v->Element(AggregateIndex(1), 1);
  ASSERT_NE(null, nullptr);
  EXPECT_EQ(null->Kind(), VariableKind::Null);
  EXPECT_EQ(v->Element(AggregateIndex(String("m")), 1), null);
  EXPECT_EQ(v->Shape(), VariableShape::Scalar);
  EXPECT_EQ(v->Elements(), nullptr);

  // An existing element is found; paths never create below it either.
  v->Reshape(VariableShape::Array);
  Held item(Text("item"));
  v->Elements()->Insert(new AggregateElement(AggregateIndex(2), item.v));
  EXPECT_EQ(v->Element(AggregateIndex(2), 1), item.v);
  List<AggregateIndex> path(true);
  path.Insert(new AggregateIndex(2), ListPosition::Back);
  EXPECT_EQ(v->ElementByPath(&path, 0), item.v);
  path.Insert(new AggregateIndex(5), ListPosition::Back);
  // Path [2, 5] finds item, but item has no element 5. With create 0 the lookup yields nullptr,
  // and with 1 it yields the null variable, while item stays scalar.
  EXPECT_EQ(v->ElementByPath(&path, 0), nullptr);
  EXPECT_EQ(v->ElementByPath(&path, 1), null);
  EXPECT_EQ(item->Shape(), VariableShape::Scalar);
  // An empty path returns the variable itself.
  EXPECT_EQ(v->ElementByPath(nullptr, 0), v.v);
}

TEST(ImmutableVariable, CopiesAValueButNotItsNullElement) {
  Held array(new Variable());
  array->Element(AggregateIndex(1), 1)->SetValue("x", 1);
  // The ImmutableVariable copy constructor keeps the array shape and its elements.
  Held constant(new ImmutableVariable(*array.v));
  EXPECT_EQ(constant->Shape(), VariableShape::Array);
  EXPECT_EQ(str(constant->Value()), "x");
  Variable* null = constant->Element(AggregateIndex(2), 1);
  Held copy(new ImmutableVariable(*static_cast<ImmutableVariable*>(constant.v)));
  EXPECT_EQ(str(copy->Value()), "x");
  Variable* otherNull = copy->Element(AggregateIndex(2), 1);
  // Each immutable copy has its own null element rather than sharing the source's.
  EXPECT_NE(otherNull, null);
  EXPECT_EQ(otherNull->Kind(), VariableKind::Null);
}

TEST(NULLVariable, StandsForAMissingValue) {
  Held v(new NULLVariable());
  EXPECT_EQ(v->Kind(), VariableKind::Null);
  EXPECT_EQ(str(v->Value()), "");
  EXPECT_EQ(v->Value_Integer(), 0);
  EXPECT_EQ(v->Value_Double(), 0.0);
  int error = -1;
  EXPECT_EQ(v->NumericValue(&error), 0.0);
  EXPECT_EQ(error, 0);
  EXPECT_FALSE(v->IsTrue());
  EXPECT_TRUE(v->IsEmpty());
  // With create set, a lookup on a null variable returns the null variable itself; without it,
  // nullptr.
  EXPECT_EQ(v->Element(AggregateIndex(1), 1), v.v);
  EXPECT_EQ(v->Element(AggregateIndex(1), 0), nullptr);
  EXPECT_EQ(v->ElementByPath(nullptr, 1), v.v);
  EXPECT_EQ(v->ElementByPath(nullptr, 0), nullptr);
  // Stores into a null variable are ignored.
  v->SetValue("x", 1);
  EXPECT_EQ(str(v->Value()), "");
}

TEST(VariableList, HoldsOneReferencePerItem) {
  Held a(Text("a")), b(Text("b")), c(Text("c"));
  auto* list = new VariableList();
  // Insert adds one reference. InsertRetained with 0 takes over the caller's reference, which is
  // why c was retained first, and with 1 adds a reference. Worked counts: a is 1 (Held) + 1 + 1 =
  // 3, and c is 1 + 1 = 2.
  list->Insert(a.v, ListPosition::Back);
  list->Insert(b.v, ListPosition::Front);
  c->Retain();  // handed over to the list
  list->InsertRetained(c.v, ListPosition::Back, 0);
  list->InsertRetained(a.v, ListPosition::Back, 1);
  EXPECT_EQ(a->RefCount(), 3);
  EXPECT_EQ(b->RefCount(), 2);
  EXPECT_EQ(c->RefCount(), 2);
  EXPECT_EQ(list->Count(), 4);
  EXPECT_EQ(list->First(), b.v);

  // Remove gives back the removed item without releasing it, so the caller releases it.
  EXPECT_EQ(list->Remove(ListPosition::Front), b.v);  // removal hands the reference back
  EXPECT_EQ(b->RefCount(), 2);
  b->Release();

  // Free releases the references still held: a drops from 3 to 1 and c from 2 to 1.
  list->Free();
  EXPECT_EQ(a->RefCount(), 1);
  EXPECT_EQ(c->RefCount(), 1);
}

TEST(VariableList, DestructorAndClearRelease) {
  Held a(Text("a"));
  {
    VariableList list;
    list.Insert(a.v, ListPosition::Back);
    list.Insert(a.v, ListPosition::Back);
    EXPECT_EQ(a->RefCount(), 3);
    // Clear releases one reference per entry, including duplicate entries.
    list.Clear();
    EXPECT_EQ(a->RefCount(), 1);
    list.Insert(a.v, ListPosition::Back);
  }
  // The list's destructor released the item inserted after Clear.
  EXPECT_EQ(a->RefCount(), 1);
}

}  // namespace
