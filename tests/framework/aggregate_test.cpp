/*
 * Tests keys, elements and the aggregate behaviour of Variable: creating and finding elements, the
 * change of shape from scalar to array or structure, array insert, delete, merge and copy, joined
 * text, assignment, references and Make_Reference. New variables start with one reference, which
 * Held releases at the end of its scope. Array builds an array from "1:a 2:b" text and Dump writes
 * a variable back in that form, so most expectations are plain strings. A seeded random test at
 * the end applies array operations to two arrays and to a map model side by side, then checks
 * shape, values, identities and reference counts after each step.
 */
#include "framework/Aggregate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "framework/Variable.h"

namespace {

// Uses the stored length rather than a terminating NUL.
std::string str(const String& s) { return std::string(s.CStr(), size_t(s.length)); }

// Takes over the one reference its pointer carries and releases it when the scope ends.
struct Held {
  Variable* v;
  explicit Held(Variable* v) : v(v) {}
  ~Held() { v->Release(); }
  Variable* operator->() const { return v; }
};

// Sets the flag from its destructor, so a test can see the moment the last reference goes; the
// flag must outlive the object.
struct Probe : Variable {
  bool* deleted;
  explicit Probe(bool* deleted) : deleted(deleted) {}
  ~Probe() override { *deleted = true; }
};

// Returns an unnamed scalar holding t; the caller owns its one reference.
Variable* Text(const std::string& t) { return new Variable("", 0, t.data(), int32_t(t.size())); }

// "1:a 2:b" form of an array, or "m:x" for members; nested aggregates in ().
std::string Dump(Variable* v) {
  // Scalars print their value. Aggregates are copied into a list in element order and printed as
  // key:value pairs, with array keys as numbers and member keys as names. Nested aggregates are
  // printed recursively inside parentheses.
  if (!v->Elements()) return str(v->Value());
  List<AggregateElement> all(false);
  v->Elements()->CopyToList(&all);
  std::string out;
  for (AggregateElement* e = all.First(); e; e = all.Next()) {
    if (!out.empty()) out += ' ';
    out += e->key.IsArrayKey() ? std::to_string(e->key.index) : str(e->key.name);
    out += ':';
    out += e->value->Elements() ? "(" + Dump(e->value) + ")" : str(e->value->Value());
  }
  return out;
}

// Builds an array from "1:a 2:b" form (scalars only).
Variable* Array(const std::string& spec) {
  // Reshapes first, so an empty spec still gives an empty array. Each item is split at its first
  // colon, so "1:" stores an empty text. SetElement retains the value, so the builder's own
  // reference is released right after.
  auto* v = new Variable();
  v->Reshape(VariableShape::Array);
  size_t pos = 0;
  while (pos < spec.size()) {
    size_t end = spec.find(' ', pos);
    if (end == std::string::npos) end = spec.size();
    std::string item = spec.substr(pos, end - pos);
    size_t colon = item.find(':');
    Variable* value = Text(item.substr(colon + 1));
    v->SetElement(AggregateIndex(std::stoi(item.substr(0, colon))), value);
    value->Release();
    pos = end + 1;
  }
  return v;
}

// Negative array indexes clamp to 0. The default key and a member key both have index -1, and a
// member name keeps only the given length. Text gives "[n]" for an index and ":Name" for a member,
// and Shift moves the index by the delta.
TEST(AggregateIndex, KeysAndTexts) {
  EXPECT_EQ(AggregateIndex(-5).index, 0);
  EXPECT_EQ(AggregateIndex(7).index, 7);
  EXPECT_EQ(AggregateIndex().index, -1);
  EXPECT_EQ(AggregateIndex("abc", 2).index, -1);
  EXPECT_EQ(str(AggregateIndex("abc", 2).name), "ab");
  EXPECT_EQ(str(AggregateIndex(12).Text()), "[12]");
  EXPECT_EQ(str(AggregateIndex(String("Name")).Text()), ":Name");
  AggregateIndex key(3);
  EXPECT_EQ(str(key.Text()), "[3]");
  key.Shift(-2);
  EXPECT_EQ(key.index, 1);
  EXPECT_EQ(str(key.Text()), "[1]");
  AggregateIndex copy(key);
  EXPECT_EQ(copy.index, 1);
  EXPECT_EQ(str(copy.Text()), "[1]");
}

// Indexes compare by number. Names compare without case, a prefix sorts before the longer name,
// and bytes compare as signed, so 0xE9 sorts before 'a'. The default key equals the empty name,
// and any name sorts before any index.
TEST(AggregateIndex, KeyOrder) {
  const struct {
    AggregateIndex a, b;
    int order;
  } cases[] = {
      {AggregateIndex(1), AggregateIndex(2), -1},
      {AggregateIndex(10), AggregateIndex(9), 1},
      {AggregateIndex(0), AggregateIndex(0), 0},
      {AggregateIndex("ab", 2), AggregateIndex("abc", 3), -1},
      {AggregateIndex("abc", 3), AggregateIndex("ab", 2), 1},
      {AggregateIndex("Name", 4), AggregateIndex("NAME", 4), 0},
      {AggregateIndex("b", 1), AggregateIndex("A", 1), 1},
      {AggregateIndex("B", 1), AggregateIndex("abc", 3), 1},
      {AggregateIndex("\xe9", 1), AggregateIndex("a", 1), -1},  // bytes compare signed
      {AggregateIndex("", 0), AggregateIndex("a", 1), -1},
      {AggregateIndex(), AggregateIndex("", 0), 0},
      {AggregateIndex("z", 1), AggregateIndex(0), -1},
  };
  for (const auto& c : cases) {
    int order = c.a.Compare(c.b);
    EXPECT_EQ((order > 0) - (order < 0), c.order) << str(c.a.Text()) << " vs " << str(c.b.Text());
  }
}

// Taking a value retains it, and replacing it releases the old one; setting the same value again
// leaves the counts unchanged. An element built from a key alone makes its own fresh value, and
// copying an element copies the value rather than sharing it.
TEST(AggregateElement, HoldsOneReference) {
  Held v(Text("x"));
  {
    AggregateElement e(AggregateIndex(1), v.v);
    EXPECT_EQ(v->RefCount(), 2);
    Held w(Text("y"));
    e.SetValue(w.v);
    EXPECT_EQ(v->RefCount(), 1);
    EXPECT_EQ(w->RefCount(), 2);
    e.SetValue(w.v);  // the same value again
    EXPECT_EQ(w->RefCount(), 2);
    EXPECT_EQ(e.Value(), w.v);
    EXPECT_EQ(e.Key().index, 1);
  }
  AggregateElement fresh(AggregateIndex(String("m")));
  EXPECT_EQ(fresh.Value()->RefCount(), 1);
  EXPECT_EQ(fresh.Value()->valid, 0u);
  AggregateElement copy(AggregateIndex(2), v.v);
  AggregateElement deep(copy);
  EXPECT_NE(deep.Value(), v.v);
  EXPECT_EQ(deep.Value()->RefCount(), 1);
  EXPECT_EQ(str(deep.Value()->Value()), "x");
}

// Lookup without create returns null and leaves the scalar alone. Creating at 3 turns it into an
// array, drops its text and gives an unnamed, unset element; asking again returns that same
// element.
TEST(VariableElement, CreateOnScalarMakesAnArray) {
  Held v(Text("x"));
  EXPECT_EQ(v->Element(AggregateIndex(3), 0), nullptr);
  EXPECT_EQ(str(v->Value()), "x");
  Variable* e = v->Element(AggregateIndex(3), 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(v->Shape(), VariableShape::Array);
  EXPECT_EQ(v->valid, 0u);
  EXPECT_EQ(v->ValueType(), ValueType::None);
  EXPECT_EQ(v->ElementsUsed(), 1);
  EXPECT_EQ(v->Array_Min(), 3);
  EXPECT_EQ(v->Array_Max(), 3);
  EXPECT_EQ(v->Element(AggregateIndex(3), 1), e);
  EXPECT_EQ(e->valid, 0u);
  EXPECT_EQ(e->Name().length, 0);
  // A member key turns it into a structure, dropping the array.
  EXPECT_EQ(v->Element(AggregateIndex(String("m")), 0), nullptr);
  v->Element(AggregateIndex(String("m")), 1);
  EXPECT_EQ(v->Shape(), VariableShape::Structure);
  EXPECT_EQ(v->ElementsUsed(), 1);
}

// Seven names give six members, since "Name" and "NAME" are one key, which keeps the first
// spelling and the last value. Members sort without regard to case, and the array queries return
// -1 on a structure.
TEST(VariableElement, MembersIgnoreCaseAndSortByName) {
  Held s(new Variable());
  const char* names[] = {"abc", "B", "ab", "Name", "a", "NAME", "c"};
  for (const char* name : names) s->Element(AggregateIndex(name, int32_t(strlen(name))), 1)->SetValue(name, -1);
  EXPECT_EQ(s->ElementsUsed(), 6);
  EXPECT_EQ(Dump(s.v), "a:a ab:ab abc:abc B:B c:c Name:NAME");
  EXPECT_EQ(s->Array_Max(), -1);
  EXPECT_EQ(s->Array_Min(), -1);
  EXPECT_EQ(s->Array_Next(0), -1);
  EXPECT_EQ(s->Array_Previous(5), -1);
}

// A null or empty path gives the variable itself. Without create, a missing step gives null. With
// create, "list" becomes a member whose value is an array holding index 2. A path that goes past
// the scalar leaf finds nothing.
TEST(VariableElement, ElementByPathWalksAndCreates) {
  Held v(new Variable());
  List<AggregateIndex> path(true);
  EXPECT_EQ(v->ElementByPath(nullptr, 1), v.v);
  EXPECT_EQ(v->ElementByPath(&path, 1), v.v);
  path.Insert(new AggregateIndex(String("list")), ListPosition::Back);
  path.Insert(new AggregateIndex(2), ListPosition::Back);
  EXPECT_EQ(v->ElementByPath(&path, 0), nullptr);
  Variable* leaf = v->ElementByPath(&path, 1);
  ASSERT_NE(leaf, nullptr);
  leaf->SetValue("deep", 4);
  EXPECT_EQ(Dump(v.v), "list:(2:deep)");
  EXPECT_EQ(v->ElementByPath(&path, 0), leaf);
  path.Insert(new AggregateIndex(String("more")), ListPosition::Back);
  EXPECT_EQ(v->ElementByPath(&path, 0), nullptr);
}

// Storing at a used index releases the old value. A member key on an array turns it into a
// structure and releases every array element, so b is back to one reference.
TEST(VariableSetElement, StoresAndReplaces) {
  Held v(Text("scalar"));
  Held a(Text("a")), b(Text("b"));
  v->SetElement(AggregateIndex(2), a.v);
  EXPECT_EQ(v->Shape(), VariableShape::Array);
  EXPECT_EQ(a->RefCount(), 2);
  v->SetElement(AggregateIndex(2), b.v);
  EXPECT_EQ(a->RefCount(), 1);
  EXPECT_EQ(b->RefCount(), 2);
  EXPECT_EQ(v->ElementsUsed(), 1);
  v->SetElement(AggregateIndex(String("k")), a.v);
  EXPECT_EQ(v->Shape(), VariableShape::Structure);
  EXPECT_EQ(b->RefCount(), 1);
  EXPECT_EQ(Dump(v.v), "k:a");
}

// Next gives the nearest index above from and Previous the nearest below, or 0 when there is none.
// Because 0 doubles as "none", Next(-1) skips index 0 and gives 2, even though Min counts index 0.
// Scalars and empty arrays answer 0 throughout.
TEST(VariableArray, NextAndPrevious) {
  Held v(Array("0:z 2:b 5:e"));
  const struct {
    int from, next, previous;
  } cases[] = {
      {-1, 2, 0}, {0, 2, 0}, {1, 2, 0}, {2, 5, 0}, {3, 5, 2}, {5, 0, 2}, {9, 0, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(v->Array_Next(c.from), c.next) << c.from;
    EXPECT_EQ(v->Array_Previous(c.from), c.previous) << c.from;
  }
  EXPECT_EQ(v->Array_Min(), 0);
  EXPECT_EQ(v->Array_Max(), 5);
  Held scalar(Text("s"));
  EXPECT_EQ(scalar->Array_Next(0), 0);
  EXPECT_EQ(scalar->Array_Previous(3), 0);
  EXPECT_EQ(scalar->Array_Max(), 0);
  EXPECT_EQ(scalar->ElementsUsed(), 0);
  Held empty(Array(""));
  EXPECT_EQ(empty->Array_Max(), 0);
  EXPECT_EQ(empty->Array_Min(), 0);
  EXPECT_EQ(empty->Array_Next(0), 0);
}

// A positive position shifts that index and all above it up by one and stores the value there; 0
// or below appends after the largest index. With "1:a 3:c" at 2 only c moves, to 4, and a position
// past the end (9) stores there with no shift. A scalar or structure becomes an array first and
// loses what it held.
TEST(VariableArray, InsertArrayElement) {
  const struct {
    const char* array;
    int position;
    const char* result;
  } cases[] = {
      {"1:a 2:b 3:c", 2, "1:a 2:v 3:b 4:c"},
      {"1:a 2:b 3:c", 0, "1:a 2:b 3:c 4:v"},
      {"1:a 2:b 3:c", -4, "1:a 2:b 3:c 4:v"},
      {"1:a 2:b 3:c", 1, "1:v 2:a 3:b 4:c"},
      {"1:a 3:c", 2, "1:a 2:v 4:c"},
      {"1:a 2:b", 9, "1:a 2:b 9:v"},
      {"", 0, "1:v"},
  };
  for (const auto& c : cases) {
    Held v(Array(c.array));
    Held value(Text("v"));
    v->Insert_Array_Element(c.position, value.v);
    EXPECT_EQ(Dump(v.v), c.result) << c.array << " at " << c.position;
    EXPECT_EQ(value->RefCount(), 2);
  }
  Held scalar(Text("s"));
  Held value(Text("v"));
  scalar->Insert_Array_Element(-3, value.v);
  EXPECT_EQ(Dump(scalar.v), "1:v");
  Held structure(new Variable());
  structure->Element(AggregateIndex(String("m")), 1);
  structure->Insert_Array_Element(4, value.v);
  EXPECT_EQ(Dump(structure.v), "4:v");
}

// With renumber, every index above the deleted one moves down by one, even when nothing was stored
// at it: deleting the absent 0 turns 1..4 into 0..3. A member key does nothing to an array, and
// member deletion ignores case.
TEST(VariableArray, DeleteElement) {
  const struct {
    int index;
    int renumber;
    const char* result;
  } cases[] = {
      {2, 1, "1:a 2:c 3:d"},
      {2, 0, "1:a 3:c 4:d"},
      {9, 0, "1:a 2:b 3:c 4:d"},
      {0, 1, "0:a 1:b 2:c 3:d"},  // absent, still renumbered
  };
  for (const auto& c : cases) {
    Held v(Array("1:a 2:b 3:c 4:d"));
    v->DeleteElement(AggregateIndex(c.index), c.renumber);
    EXPECT_EQ(Dump(v.v), c.result) << c.index;
  }
  // Nothing lies above the largest index, so nothing is renumbered.
  Held top(Array("0:z 1:a 2147483647:t"));
  top->DeleteElement(AggregateIndex(INT32_MAX), 1);
  EXPECT_EQ(Dump(top.v), "0:z 1:a");
  Held v(Array("1:a"));
  v->DeleteElement(AggregateIndex(String("x")), 1);  // wrong kind of key
  EXPECT_EQ(Dump(v.v), "1:a");
  Held s(new Variable());
  s->Element(AggregateIndex(String("x")), 1)->SetValue("1", 1);
  s->Element(AggregateIndex(String("y")), 1)->SetValue("2", 1);
  s->DeleteElement(AggregateIndex(String("X")), 1);
  EXPECT_EQ(Dump(s.v), "y:2");
}

// A negative count deletes from first to the end, and 0 deletes nothing. With renumber, the
// indexes above the range move down by count: in "1:a 5:e 9:i", 2..6 goes and i moves to 4. A
// range starting below 0 keeps its end, so -1,3 ends before 2; 0 and 1 go and the rest move down
// by two. A scalar becomes an empty array.
TEST(VariableArray, DeleteArrayElements) {
  const struct {
    const char* array;
    int first, count, renumber;
    const char* result;
  } cases[] = {
      {"1:a 2:b 3:c 4:d", 2, 1, 1, "1:a 2:c 3:d"},
      {"1:a 2:b 3:c 4:d", 2, 2, 0, "1:a 4:d"},
      {"1:a 2:b 3:c 4:d", 3, -1, 1, "1:a 2:b"},
      {"1:a 2:b 3:c 4:d", 3, -2, 1, "1:a 2:b"},
      {"1:a 2:b 3:c 4:d", 2, INT32_MIN, 1, "1:a"},
      {"1:a 2:b 3:c 4:d", 0, -1, 0, ""},
      {"1:a 2:b 3:c 4:d", 1, 0, 1, "1:a 2:b 3:c 4:d"},
      {"1:a 5:e 9:i", 2, 5, 1, "1:a 4:i"},
      {"1:a 2:b", 1, 2000000000, 1, ""},
      {"0:z 1:a 2:b 3:c", -1, 3, 1, "0:b 1:c"},  // the range starts at index 0
      {"0:z 1:a 2:b", -5, 3, 1, "0:z 1:a 2:b"},
      {"0:z 1:a 2:b", -5, -1, 0, ""},
  };
  for (const auto& c : cases) {
    Held v(Array(c.array));
    v->Delete_Array_Elements(c.first, c.count, c.renumber);
    EXPECT_EQ(Dump(v.v), c.result) << c.array << " " << c.first << "," << c.count;
  }
  Held scalar(Text("s"));
  scalar->Delete_Array_Elements(1, 1, 1);
  EXPECT_EQ(scalar->Shape(), VariableShape::Array);
  EXPECT_EQ(scalar->ElementsUsed(), 0);
}

// Merge inserts copies of source indexes first..first+count-1 at position and shifts the target up
// by count; copy writes them over the target instead. When the source is the array itself, the
// range is read as it was before the change. First 0 means the source's smallest index (at least 1
// for merge), count -1 means through its largest index, and position 0 means after the target's
// end. Gaps in the source stay gaps. Merge with an explicit count opens the gap even from an empty
// source, and copy does nothing when the source starts below 1.
TEST(VariableArray, MergeAndCopyExamples) {
  const struct {
    bool merge;
    const char* array;
    const char* source;  // null: the array itself
    int first, count, position;
    const char* result;
  } cases[] = {
      {true, "1:a 2:b 3:c 4:d 5:e", nullptr, 1, 3, 2, "1:a 2:a 3:b 4:c 5:b 6:c 7:d 8:e"},
      {true, "1:a 2:b 3:c", nullptr, 2, 2, 1, "1:b 2:c 3:a 4:b 5:c"},
      {true, "1:a 2:b 3:c", nullptr, 1, 2, 4, "1:a 2:b 3:c 4:a 5:b"},
      {true, "1:a 2:b 3:c", nullptr, 0, -1, 0, "1:a 2:b 3:c 4:a 5:b 6:c"},
      {true, "1:a 2:b", "1:x 3:z", 0, -1, 2, "1:a 2:x 4:z 5:b"},
      {true, "1:a 2:b", "0:w 1:x", 0, -1, 0, "1:a 2:b 3:x"},
      {true, "1:a 2:b", "", 0, -1, 1, "1:a 2:b"},
      {true, "1:a 2:b", "", 1, 2, 1, "3:a 4:b"},
      {true, "", "2:x 3:y", 0, -1, 0, "1:x 2:y"},
      {false, "1:a 2:b 3:c 4:d", nullptr, 1, 3, 2, "1:a 2:a 3:b 4:c"},
      {false, "1:a 2:b 3:c 4:d", nullptr, 2, 3, 1, "1:b 2:c 3:d 4:d"},
      {false, "1:a 2:b 3:c", nullptr, 1, -1, 0, "1:a 2:b 3:c 4:a 5:b 6:c"},
      {false, "1:a 2:b 3:c", "2:x 4:y", 0, -1, 1, "1:x 2:b 3:y"},
      {false, "1:a", "0:w 1:x", 0, -1, 3, "1:a"},  // the source starts below 1
      {false, "1:a", "0:w", 0, -1, 3, "1:a"},
      {false, "1:a", "", 1, 3, 3, "1:a"},
  };
  // Each case runs with copy off and on. The texts are the same either way; only whether values
  // are shared differs.
  for (int copy = 0; copy < 2; ++copy)
    for (const auto& c : cases) {
      Held v(Array(c.array));
      Held other(Array(c.source ? c.source : ""));
      Variable* source = c.source ? other.v : v.v;
      if (c.merge)
        v->Array_Merge(source, c.first, c.count, c.position, copy);
      else
        v->Array_Copy(source, c.first, c.count, c.position, copy);
      EXPECT_EQ(Dump(v.v), c.result) << (c.merge ? "merge " : "copy ") << c.array << " <- "
                                     << (c.source ? c.source : "itself") << " copy " << copy;
    }
}

// With copy 0 the target's slot holds the source's own variable, now with two references, and
// later changes show through. With copy 1 it holds a separate duplicate.
TEST(VariableArray, CopySharesOrDuplicatesValues) {
  for (int copy = 0; copy < 2; ++copy) {
    Held v(Array(""));
    Held source(Array("1:x"));
    Variable* x = source->Element(AggregateIndex(1), 0);
    v->Array_Copy(source.v, 1, 1, 1, copy);
    Variable* stored = v->Element(AggregateIndex(1), 0);
    EXPECT_EQ(stored == x, !copy);
    EXPECT_EQ(x->RefCount(), copy ? 1 : 2);
    EXPECT_EQ(stored->RefCount(), copy ? 1 : 2);
    x->SetValue("changed", 7);
    EXPECT_EQ(str(stored->Value()), copy ? "x" : "changed");
  }
}

// A scalar or structure source gives no elements, yet merge with an explicit count still shifts
// the target. A reference is read through to its array target.
TEST(VariableArray, NonArraySources) {
  Held scalar(Text("s"));
  Held structure(new Variable());
  structure->Element(AggregateIndex(String("m")), 1);
  for (Variable* source : {scalar.v, structure.v}) {
    Held v(Array("1:a 2:b"));
    v->Array_Copy(source, 1, 2, 1, 0);
    EXPECT_EQ(Dump(v.v), "1:a 2:b");
    v->Array_Merge(source, 0, -1, 1, 0);
    EXPECT_EQ(Dump(v.v), "1:a 2:b");
    v->Array_Merge(source, 1, 2, 2, 0);  // the gap opens and stays empty
    EXPECT_EQ(Dump(v.v), "1:a 4:b");
  }
  // Reading through a reference.
  Held array(Array("1:x 2:y"));
  Held ref(new ReferenceVariable("r", 1, array.v));
  Held v(Array(""));
  v->Array_Copy(ref.v, 0, -1, 0, 0);
  EXPECT_EQ(Dump(v.v), "1:x 2:y");
}

// A source held only by this array's own elements stays alive while it is read.
TEST(VariableArray, SourceInsideTheTargetSurvives) {
  // inner is held only by outer's element 1, which the operation replaces or shifts while still
  // reading inner. Merge moves inner itself up to 3, where it keeps its content. For the
  // structure, an array key reshapes it and drops member k while that member is the source.
  for (int merge = 0; merge < 2; ++merge) {
    Held outer(Array(""));
    Variable* inner = Array("1:x 2:y");
    outer->SetElement(AggregateIndex(1), inner);
    inner->Release();
    if (merge)
      outer->Array_Merge(inner, 1, 2, 1, 0);
    else
      outer->Array_Copy(inner, 1, 2, 1, 0);
    EXPECT_EQ(Dump(outer.v), merge ? "1:x 2:y 3:(1:x 2:y)" : "1:x 2:y");
    Held structure(new Variable());
    Variable* member = Array("1:m");
    structure->SetElement(AggregateIndex(String("k")), member);
    member->Release();
    if (merge)
      structure->Array_Merge(member, 0, -1, 0, 1);
    else
      structure->Array_Copy(member, 0, -1, 0, 1);
    EXPECT_EQ(Dump(structure.v), "1:m");
  }
}

// Storing a member of a structure into it under an array key reshapes the
// structure; the value must outlive the members it leaves behind.
TEST(VariableSetElement, ValueHeldOnlyByDroppedElementsSurvives) {
  for (int insert = 0; insert < 2; ++insert) {
    Held s(new Variable());
    Variable* member = s->Element(AggregateIndex(String("m")), 1);
    member->SetValue("kept", 4);
    if (insert)
      s->Insert_Array_Element(0, member);
    else
      s->SetElement(AggregateIndex(2), member);
    EXPECT_EQ(Dump(s.v), insert ? "1:kept" : "2:kept");
    // Once the structure's members are gone, the member is held only by its new slot.
    EXPECT_EQ(member->RefCount(), 1);
  }
}

// Leaves are joined in key order, with a comma before each leaf once the text is non-empty, so a
// leading empty leaf adds nothing. "1: 2:a 3: 4:b" gives "a,,b", while appending it to "x" gives
// "x,,a,,b". Nested aggregates join flat. An empty array has empty text, yet IsEmpty reports
// false. CacheText stores the joined text in text.
TEST(VariableJoinedText, LeavesInKeyOrder) {
  Held gaps(Array("1: 2:a 3: 4:b"));
  EXPECT_EQ(str(gaps->Value()), "a,,b");
  Held s(new Variable());
  Held inner(Array("1:1 2:2"));
  s->SetElement(AggregateIndex(String("b")), inner.v);
  s->Element(AggregateIndex(String("a")), 1)->SetValue("3", 1);
  EXPECT_EQ(str(s->Value()), "3,1,2");
  Held empty(Array(""));
  EXPECT_EQ(str(empty->Value()), "");
  EXPECT_FALSE(empty->IsEmpty());
  String out("x");
  gaps->AppendValue(out);
  EXPECT_EQ(str(out), "x,,a,,b");
  s->CacheText();
  EXPECT_EQ(str(s->text), "3,1,2");
}

// Truth matches that of the joined text: "0" is false, while "0,1" and "0," are true.
TEST(VariableJoinedText, TruthFollowsTheElements) {
  Held v(Array("1:0"));
  EXPECT_FALSE(v->IsTrue());
  v->Element(AggregateIndex(2), 1)->SetValue("1", 1);
  EXPECT_TRUE(v->IsTrue());
  EXPECT_EQ(str(v->Value()), "0,1");
  Held zeros(Array("1:0 2:"));
  EXPECT_TRUE(zeros->IsTrue());  // "0,"
}

// Assignment deep-copies: the copy takes the source's shape, drops its own text, and is unaffected
// by later changes to the source. Assigning a variable to itself changes nothing, and assigning it
// one of its own elements replaces it with a copy of that element.
TEST(VariableAssignment, DeepCopiesAggregates) {
  Held source(new Variable());
  source->Element(AggregateIndex(String("list")), 1)->Element(AggregateIndex(1), 1)->SetValue("x", 1);
  Held copy(Text("old"));
  copy->SetValue_Variable(source.v);
  EXPECT_EQ(copy->Shape(), VariableShape::Structure);
  EXPECT_EQ(copy->valid, 0u);
  EXPECT_EQ(Dump(copy.v), "list:(1:x)");
  source->Element(AggregateIndex(String("list")), 0)->Element(AggregateIndex(1), 0)->SetValue("y", 1);
  EXPECT_EQ(Dump(copy.v), "list:(1:x)");
  copy->SetValue_Variable(copy.v);
  EXPECT_EQ(Dump(copy.v), "list:(1:x)");
  // Assigning an element of the variable to the variable itself.
  copy->SetValue_Variable(copy->Element(AggregateIndex(String("list")), 0));
  EXPECT_EQ(copy->Shape(), VariableShape::Array);
  EXPECT_EQ(Dump(copy.v), "1:x");
}

// Sizes around 100, and one of 5000, build long arrays that are copied whole. An insert at 1 then
// pushes every element up one, so the old last element must be found at size+1 and the old first
// at 2.
TEST(VariableAssignment, LargeArraysCopyAndShiftWithoutRecursion) {
  for (int size : {99, 100, 101, 5000}) {
    Held big(Array(""));
    for (int i = 1; i <= size; ++i) {
      Variable* item = Text(std::to_string(i));
      big->SetElement(AggregateIndex(i), item);
      item->Release();
    }
    Held copy(new Variable());
    copy->SetValue_Variable(big.v);
    EXPECT_EQ(copy->ElementsUsed(), size);
    EXPECT_EQ(str(copy->Value()), str(big->Value()));
    copy->Insert_Array_Element(1, big->Element(AggregateIndex(size), 0));
    EXPECT_EQ(copy->Array_Min(), 1);
    EXPECT_EQ(copy->Array_Max(), size + 1);
    EXPECT_EQ(str(copy->Element(AggregateIndex(size + 1), 0)->Value()), std::to_string(size));
    EXPECT_EQ(str(copy->Element(AggregateIndex(2), 0)->Value()), "1");
  }
}

// ---- References ----

TEST(ReferenceVariable, ForwardsToItsTarget) {
  // The reference retains its target. Reads, writes and element creation through it act on the
  // target, and it shares the target's elements and scratch. NextIdentity takes one step, while
  // RealIdentity follows the chain to its end. Retaining a reference also retains its target,
  // which is how chain brings the target to 3.
  Held target(Text("t"));
  Held ref(new ReferenceVariable("r", 1, target.v));
  EXPECT_EQ(target->RefCount(), 2);
  EXPECT_EQ(ref->Kind(), VariableKind::Reference);
  EXPECT_EQ(static_cast<ReferenceVariable*>(ref.v)->TargetKind(), VariableKind::Plain);
  EXPECT_EQ(ref->NextIdentity(), target.v);
  EXPECT_EQ(ref->RealIdentity(), target.v);
  EXPECT_EQ(str(ref->Name()), "r");
  ref->SetValue_Integer(42);
  EXPECT_EQ(target->Value_Integer(), 42);
  EXPECT_EQ(str(ref->Value()), "42");
  EXPECT_EQ(ref->ValueType(), ValueType::Integer);
  ref->Element(AggregateIndex(2), 1)->SetValue("e", 1);
  EXPECT_EQ(target->Shape(), VariableShape::Array);
  EXPECT_EQ(ref->Shape(), VariableShape::Array);
  EXPECT_EQ(ref->Elements(), target->Elements());
  EXPECT_EQ(ref->Array_Max(), 2);
  EXPECT_EQ(&ref->Scratch(), &target->scratch);

  Held chain(new ReferenceVariable("c", 1, ref.v));
  EXPECT_EQ(chain->NextIdentity(), ref.v);
  EXPECT_EQ(chain->RealIdentity(), target.v);
  EXPECT_EQ(static_cast<ReferenceVariable*>(chain.v)->TargetKind(), VariableKind::Reference);
  EXPECT_EQ(target->RefCount(), 3);
  EXPECT_EQ(ref->RefCount(), 2);
}

// The target's count moves with the reference's. After the target's own reference is released and
// ref is retained, the target is at 2, and two releases of ref free it.
TEST(ReferenceVariable, CountsMoveInStepWithTheTarget) {
  bool deleted = false;
  auto* target = new Probe(&deleted);
  auto* ref = new ReferenceVariable("r", 1, target);
  target->Release();  // the reference now keeps it alive
  ref->Retain();
  EXPECT_EQ(target->RefCount(), 2);
  ref->Release();
  ref->Release();
  EXPECT_TRUE(deleted);
}

// Built from a base and a path, the reference creates the missing element k and holds it alongside
// the base's own hold. A null path targets the base itself.
TEST(ReferenceVariable, ByPathCreatesTheElement) {
  Held base(new Variable());
  List<AggregateIndex> path(true);
  path.Insert(new AggregateIndex(String("k")), ListPosition::Back);
  Held ref(new ReferenceVariable(String("r"), base.v, &path));
  Variable* element = base->Element(AggregateIndex(String("k")), 0);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(ref->RealIdentity(), element);
  EXPECT_EQ(element->RefCount(), 2);
  Held whole(new ReferenceVariable(String("w"), base.v, nullptr));
  EXPECT_EQ(whole->RealIdentity(), base.v);
}

// A referenced aggregate joins as its target's text in place. An empty target adds no leading
// comma, so front reads "b".
TEST(ReferenceVariable, AppendsTheTargetsTextAsOneLeaf) {
  Held array(Array("1:a"));
  Held inner(Array("1:x 2:y"));
  Held ref(new ReferenceVariable("r", 1, inner.v));
  array->SetElement(AggregateIndex(2), ref.v);
  EXPECT_EQ(str(array->Value()), "a,x,y");
  // A reference to an empty target is one leaf even at the front.
  Held empty(Text(""));
  Held emptyRef(new ReferenceVariable("e", 1, empty.v));
  Held front(Array("2:b"));
  front->SetElement(AggregateIndex(1), emptyRef.v);
  EXPECT_EQ(str(front->Value()), "b");
}

// v has two holders when it becomes a reference, so the target gains two references, reaching 3,
// and each release of v takes one back. v keeps its name.
TEST(MakeReference, TakesAReferenceForEveryHolder) {
  Held target(Text("t"));
  auto* v = new Variable("name", 4, "old", 3);
  v->Retain();
  v->Make_Reference(target.v);
  EXPECT_EQ(v->Kind(), VariableKind::Reference);
  EXPECT_EQ(str(v->Name()), "name");
  EXPECT_EQ(v->RefCount(), 2);
  EXPECT_EQ(target->RefCount(), 3);
  EXPECT_EQ(str(v->Value()), "t");
  v->SetValue("new", 3);
  EXPECT_EQ(str(target->Value()), "new");
  v->Release();
  EXPECT_EQ(target->RefCount(), 2);
  v->Release();
  EXPECT_EQ(target->RefCount(), 1);
}

// The element was held only by v's own tree. Turning v into a reference drops that tree, and the
// reference's hold keeps the element alive.
TEST(MakeReference, ToOwnElementKeepsTheElementAlive) {
  auto* v = new Variable();
  Variable* element = v->Element(AggregateIndex(1), 1);
  element->SetValue("inside", 6);
  v->Make_Reference(element);
  EXPECT_EQ(element->RefCount(), 1);  // the element's tree is gone; the reference holds it
  EXPECT_EQ(str(v->Value()), "inside");
  EXPECT_EQ(v->RealIdentity(), element);
  v->Release();
}

// Referring to itself, or to a reference that leads back to it, is refused. v stays plain and
// keeps its count of 2, from Held and the reference.
TEST(MakeReference, RefusesLoops) {
  Held v(Text("v"));
  v->Make_Reference(v.v);
  EXPECT_EQ(v->Kind(), VariableKind::Plain);
  Held ref(new ReferenceVariable("r", 1, v.v));
  v->Make_Reference(ref.v);
  EXPECT_EQ(v->Kind(), VariableKind::Plain);
  EXPECT_EQ(v->RefCount(), 2);
}

// ref has two holders, so on retargeting a goes from 3 to 1 and b from 1 to 3. At the end b counts
// Held, two through ref, other, and one through back retaining ref, for 5.
TEST(MakeReference, RetargetsAReference) {
  Held a(Text("a")), b(Text("b"));
  Held ref(new ReferenceVariable("r", 1, a.v));
  ref->Retain();
  EXPECT_EQ(a->RefCount(), 3);
  ref->Make_Reference(b.v);
  EXPECT_EQ(a->RefCount(), 1);
  EXPECT_EQ(b->RefCount(), 3);
  EXPECT_EQ(str(ref->Value()), "b");
  // Towards anything that leads back to the same real variable: no change.
  Held other(new ReferenceVariable("o", 1, b.v));
  ref->Make_Reference(other.v);
  ref->Make_Reference(b.v);
  ref->Make_Reference(ref.v);
  Held back(new ReferenceVariable("k", 1, ref.v));
  ref->Make_Reference(back.v);
  EXPECT_EQ(ref->NextIdentity(), b.v);
  EXPECT_EQ(b->RefCount(), 5);
  ref->Release();
}

// old is held only by ref, and element only by old. Retargeting releases old, but element has been
// retained first, so it stays alive at count 1.
TEST(MakeReference, RetargetToElementOfOldTarget) {
  auto* old = new Variable();
  Variable* element = old->Element(AggregateIndex(String("k")), 1);
  element->SetValue("kept", 4);
  auto* ref = new ReferenceVariable("r", 1, old);
  old->Release();
  ref->Make_Reference(element);  // the old target goes; its element stays
  EXPECT_EQ(str(ref->Value()), "kept");
  EXPECT_EQ(element->RefCount(), 1);
  ref->Release();
}

// ---- Model-based test of the array operations ----

// What an array should hold: index -> text, and the variable when its
// identity is known (shared values must be the same variable).
struct Slot {
  // Expected text at this index.
  std::string text;
  // Expected variable at this index, or null when a deep copy left it unknown; Check fills it in
  // on first sight.
  Variable* identity;
};
using Model = std::map<int32_t, Slot>;

// Both return 0 for an empty model, as Array_Max and Array_Min do for an empty array.
int32_t ModelMax(const Model& m) { return m.empty() ? 0 : m.rbegin()->first; }
int32_t ModelMin(const Model& m) { return m.empty() ? 0 : m.begin()->first; }

void ShiftModel(Model& m, int32_t from, int32_t delta) {
  // Builds a new map so a moved key never lands on an entry that has not moved yet: shifting {2:a
  // 3:b} from 2 by 1 gives {3:a 4:b}.
  Model shifted;
  for (auto& [i, slot] : m) shifted[i >= from ? i + delta : i] = slot;
  m = std::move(shifted);
}

// With copy, the stored value is a new duplicate, so its identity is not known in advance.
Slot Stored(const Slot& s, int copy) { return Slot{s.text, copy ? nullptr : s.identity}; }

// Two arrays let copy and merge take either the other array or the same one as source.
struct ArrayModelTest : ::testing::TestWithParam<int> {
  std::mt19937 random{uint32_t(GetParam())};
  int32_t span = GetParam() % 2 ? 12 : 260;  // small arrays, and ones past the 100-element walks
  int serial = 0;
  Variable* arrays[2];
  Model models[2];

  void SetUp() override {
    for (auto& a : arrays) {
      a = new Variable();
      a->Reshape(VariableShape::Array);
    }
  }
  void TearDown() override {
    for (auto* a : arrays) a->Release();
  }

  int32_t Pick(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); }

  // Learns identities of fresh deep copies; checks shape, values and counts.
  void Check(const std::string& step) {
    // Counts how many slots in both arrays hold each variable. Its reference count must equal that
    // number, since the test keeps no other references between steps. Next(-1) must skip index 0,
    // as in NextAndPrevious.
    std::map<Variable*, int> holders;
    for (int a = 0; a < 2; ++a) {
      Model& m = models[a];
      Variable* v = arrays[a];
      ASSERT_EQ(v->Shape(), VariableShape::Array) << step;
      ASSERT_EQ(v->ElementsUsed(), int(m.size())) << step;
      ASSERT_EQ(v->Array_Min(), ModelMin(m)) << step;
      ASSERT_EQ(v->Array_Max(), ModelMax(m)) << step;
      auto aboveZero = m.upper_bound(0);
      ASSERT_EQ(v->Array_Next(-1), aboveZero == m.end() ? 0 : aboveZero->first) << step;
      for (auto& [i, slot] : m) {
        Variable* e = v->Element(AggregateIndex(i), 0);
        ASSERT_NE(e, nullptr) << step << " index " << i;
        ASSERT_EQ(str(e->Value()), slot.text) << step << " index " << i;
        if (slot.identity)
          ASSERT_EQ(e, slot.identity) << step << " index " << i;
        else
          slot.identity = e;
        ++holders[e];
        auto next = m.upper_bound(i);
        ASSERT_EQ(v->Array_Next(i), next == m.end() ? 0 : next->first) << step;
      }
    }
    for (auto& [variable, count] : holders) ASSERT_EQ(variable->RefCount(), count) << step;
  }

  // Gives each new value a distinct text: v1, v2 and so on.
  Variable* Fresh() { return Text("v" + std::to_string(++serial)); }

  // Picks an array and one of six choices, two of which lead to copy or merge. Applies the choice
  // to the variable, mirrors it in the model and returns a label for failure messages.
  std::string Step() {
    int a = Pick(0, 1);
    Variable* v = arrays[a];
    Model& m = models[a];
    int32_t hi = span;
    switch (Pick(0, 5)) {
      case 0: {  // set
        int32_t i = Pick(0, hi);
        Variable* value = Fresh();
        v->SetElement(AggregateIndex(i), value);
        m[i] = Slot{str(value->Value()), value};
        value->Release();
        return "set " + std::to_string(i);
      }
      case 1: {  // insert
        int32_t position = Pick(-1, hi);
        Variable* value = Fresh();
        v->Insert_Array_Element(position, value);
        // As in InsertArrayElement, a position of 0 or below appends after the largest index,
        // which gives 1 for an empty array.
        if (position > 0)
          ShiftModel(m, position, 1);
        else
          position = ModelMax(m) + 1;
        m[position] = Slot{str(value->Value()), value};
        value->Release();
        return "insert " + std::to_string(position);
      }
      case 2: {  // delete one
        int32_t i = Pick(0, hi);
        int renumber = Pick(0, 1);
        v->DeleteElement(AggregateIndex(i), renumber);
        m.erase(i);
        if (renumber) ShiftModel(m, i + 1, -1);
        return "delete " + std::to_string(i);
      }
      case 3: {  // delete a range
        int32_t first = Pick(0, hi), count = Pick(-2, hi / 3);
        int renumber = Pick(0, 1);
        v->Delete_Array_Elements(first, count, renumber);
        // A negative count removes everything from first to the end, leaving nothing to renumber.
        // Otherwise [first, first+count) goes and, with renumber, later indexes drop by count.
        if (count < 0) {
          m.erase(m.lower_bound(first), m.end());
        } else {
          m.erase(m.lower_bound(first), m.lower_bound(first + count));
          if (renumber) ShiftModel(m, first + count, -count);
        }
        return "delete range " + std::to_string(first) + "," + std::to_string(count);
      }
      default: {  // copy or merge, from the other array or from itself
        bool merge = Pick(0, 1);
        int s = Pick(0, 1);
        // Copied before the call, since the source may be the target.
        const Model source = models[s];  // as it was before the operation
        int32_t first = Pick(-1, hi), count = Pick(-2, hi / 3), position = Pick(-1, hi);
        int copy = Pick(0, 1);
        std::string what = std::string(merge ? "merge" : "copy") + (s == a ? " self " : " other ") +
                           std::to_string(first) + "," + std::to_string(count) + " to " +
                           std::to_string(position) + " copy " + std::to_string(copy);
        if (merge) {
          v->Array_Merge(arrays[s], first, count, position, copy);
          // Merge defaults: first below 1 becomes the source's smallest index but at least 1, a
          // negative count runs through the source's largest index, and a position below 1
          // appends. For source {0,2,5} with first -1 and count -1, first becomes 1 and count
          // becomes 5.
          if (first < 1) first = std::max(ModelMin(source), 1);
          if (count < 0) count = ModelMax(source) > 0 ? ModelMax(source) + 1 - first : ModelMax(source);
          if (position < 1) position = ModelMax(m) + 1;
          if (count < 1) return what;
          ShiftModel(m, position, count);
        } else {
          v->Array_Copy(arrays[s], first, count, position, copy);
          // Copy uses the source's smallest index as it is, so a source that is empty or starts at
          // 0 changes nothing. Copying a range onto itself with sharing also changes nothing.
          if (first < 1) first = ModelMin(source);
          if (first < 1) return what;
          if (count < 0) count = ModelMax(source) + 1 - first;
          if (ModelMax(source) < 1) return what;
          if (position < 1) position = ModelMax(m) + 1;
          if (s == a && first == position && !copy) return what;
        }
        // Only keys present in the range are written, each at position plus its offset from first.
        // Gaps leave the target's entries alone.
        for (auto it = source.lower_bound(first); it != source.end() && it->first < first + count; ++it)
          m[position + it->first - first] = Stored(it->second, copy);
        return what;
      }
    }
  }
};

TEST_P(ArrayModelTest, MatchesTheModel) {
  // Check uses fatal assertions, which return only from Check, so the loop stops here after the
  // first failure.
  for (int step = 0; step < 400; ++step) {
    std::string what = Step();
    Check(std::to_string(step) + ": " + what);
    if (HasFatalFailure()) return;
    // Keep the arrays from growing without bound.
    for (int a = 0; a < 2; ++a)
      if (models[a].size() > size_t(span) * 2) {
        arrays[a]->Delete_Array_Elements(1, -1, 0);
        models[a].erase(models[a].lower_bound(1), models[a].end());
      }
  }
}

// Seeds 1 to 12 give six runs with small arrays and six with large ones.
INSTANTIATE_TEST_SUITE_P(Seeds, ArrayModelTest, ::testing::Range(1, 13));

}  // namespace
