// The element and array operations of Variable.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/Variable.h"

namespace {

VariableShape shape_of(const AggregateIndex& key) {
  return key.IsArrayKey() ? VariableShape::Array : VariableShape::Structure;
}

// Index arithmetic is done in 64 bits and brought back into the key range.
int32_t clamp_index(int64_t i) { return int32_t(std::clamp<int64_t>(i, INT32_MIN, INT32_MAX)); }

// Joined texts are built by many small appends: the buffer grows
// geometrically so that a large aggregate is not copied once per leaf.
void reserve_more(String& out, int32_t more) {
  int64_t needed = int64_t(out.length) + more + 1;
  if (out.capacity >= needed) return;
  int64_t size = std::min<int64_t>(std::max<int64_t>(needed, int64_t(out.capacity) * 2), INT32_MAX);
  auto* buffer = static_cast<char*>(malloc(size_t(size)));
  if (out.length) memcpy(buffer, out.data, size_t(out.length));
  out.Adopt(buffer, out.length, int32_t(size));
}

}  // namespace

void Variable::Reshape(VariableShape newShape) {
  if (newShape == shape) return;
  delete elements;
  elements = newShape == VariableShape::Scalar ? nullptr : new AggregateElementTree();
  shape = newShape;
  valid = 0;
  valueType = ::ValueType::None;
}

Variable* Variable::Element(const AggregateIndex& key, int create) {
  if (shape != shape_of(key)) {
    if (!create) return nullptr;
    Reshape(shape_of(key));
  }
  if (AggregateElement* found = elements->Find(key)) return found->value;
  if (!create) return nullptr;
  auto* element = new AggregateElement(key);
  elements->Insert(element);
  return element->value;
}

Variable* Variable::ElementByPath(List<AggregateIndex>* path, int create) {
  Variable* current = this;
  if (!path) return current;
  for (AggregateIndex* key = path->First(); key && current; key = path->Next())
    current = current->Element(*key, create);
  return current;
}

// The value may be held only by the elements that reshaping drops: it is
// held here until its new element holds it.
void Variable::SetElement(const AggregateIndex& key, Variable* value) {
  if (shape == shape_of(key)) {
    if (AggregateElement* found = elements->Find(key)) {
      found->SetValue(value);
      return;
    }
    elements->Insert(new AggregateElement(key, value));
    return;
  }
  value->Retain();
  Reshape(shape_of(key));
  elements->Insert(new AggregateElement(key, value));
  value->Release();
}

void Variable::Insert_Array_Element(int position, Variable* value) {
  value->Retain();
  if (shape != VariableShape::Array) {
    Reshape(VariableShape::Array);
    if (position < 1) position = 1;
  }
  if (position > 0)
    elements->ShiftIndices(position, 1);
  else
    position = wrap_add(Array_Max(), 1);
  elements->Insert(new AggregateElement(AggregateIndex(position), value));
  value->Release();
}

void Variable::DeleteElement(const AggregateIndex& key, int renumber) {
  if (shape != shape_of(key)) return;
  if (AggregateElement* found = elements->Remove(key)) delete found;
  // Nothing lies above the largest index: wrapping the start would renumber everything.
  if (shape == VariableShape::Array && renumber && key.index < INT32_MAX)
    elements->ShiftIndices(key.index + 1, -1);
}

void Variable::Delete_Array_Elements(int first, int count, int renumber) {
  Reshape(VariableShape::Array);
  if (count < 0) {
    // Every negative count reaches the end. Last first; nothing is renumbered.
    while (AggregateElement* last = elements->Last()) {
      if (last->key.index < first) break;
      delete elements->Remove(last->key);
    }
    return;
  }
  if (first < 0 && count > 0) {
    // No element lies below 0: renumbering by the full count would move
    // elements to negative indexes, which are not array keys.
    count = clamp_index(std::max<int64_t>(int64_t(first) + count, 0));
    first = 0;
  }
  int64_t end = int64_t(first) + count;  // one past the last index deleted
  for (AggregateElement* e = elements->AtOrAfter(first); e && e->key.index < end; e = elements->AtOrAfter(first))
    delete elements->Remove(e->key);
  if (renumber) elements->ShiftIndices(clamp_index(end), wrap_add(0, -count));
}

int Variable::Array_Max() {
  AggregateElement* last = elements ? elements->Last() : nullptr;
  return last ? last->key.index : 0;
}

int Variable::Array_Min() {
  AggregateElement* first = elements ? elements->First() : nullptr;
  return first ? first->key.index : 0;
}

int Variable::Array_Next(int index) {
  if (!elements) return 0;
  if (shape != VariableShape::Array) return -1;
  AggregateElement* next = elements->FindNext(AggregateIndex(index));
  return next ? next->key.index : 0;
}

int Variable::Array_Previous(int index) {
  if (!elements) return 0;
  if (shape != VariableShape::Array) return -1;
  AggregateElement* previous = elements->FindPrevious(AggregateIndex(index));
  return previous ? previous->key.index : 0;
}

int Variable::ElementsUsed() { return elements ? elements->Count() : 0; }

// Stores value at the array index: the same variable, or with copy a deep
// copy that only the element holds.
void Variable::StoreCopy(int32_t index, Variable* value, int copy) {
  AggregateIndex key(index);
  if (!copy) {
    SetElement(key, value);
    return;
  }
  auto* duplicate = new Variable(*value);
  SetElement(key, duplicate);
  duplicate->Release();
}

// The source may be held only by this variable's own elements, which the
// operation replaces: it is kept alive until the operation ends.
void Variable::Array_Copy(Variable* source, int first, int count, int position, int copy) {
  Variable* real = source->RealIdentity();
  real->Retain();
  Reshape(VariableShape::Array);
  CopyElements(real, first, count, position, copy);
  real->Release();
}

void Variable::CopyElements(Variable* real, int first, int count, int position, int copy) {
  if (real->Shape() != VariableShape::Array) return;
  if (first < 1) {
    first = real->Array_Min();
    if (first < 1) return;
  }
  if (count < 0) {
    int max = real->Array_Max();
    if (max < 1) return;
    count = clamp_index(int64_t(max) + 1 - first);
  }
  if (position < 1) position = wrap_add(Array_Max(), 1);
  if (real == this && first == position && !copy) return;
  AggregateElementTree* from = real->Elements();
  int64_t last = int64_t(first) + count - 1;
  int64_t delta = int64_t(position) - first;
  // Within one array, reading away from the writes never reads an element
  // already overwritten.
  if (position < first) {
    for (AggregateElement* e = from->AtOrAfter(first); e && e->key.index <= last;) {
      int32_t i = e->key.index;
      StoreCopy(clamp_index(i + delta), e->value, copy);
      e = i < INT32_MAX ? from->AtOrAfter(i + 1) : nullptr;
    }
  } else {
    for (AggregateElement* e = from->AtOrBefore(clamp_index(last)); e && e->key.index >= first;) {
      int32_t i = e->key.index;
      StoreCopy(clamp_index(i + delta), e->value, copy);
      e = from->AtOrBefore(i - 1);
    }
  }
}

void Variable::Array_Merge(Variable* source, int first, int count, int position, int copy) {
  Variable* real = source->RealIdentity();
  real->Retain();
  Reshape(VariableShape::Array);
  MergeElements(real, first, count, position, copy);
  real->Release();
}

void Variable::MergeElements(Variable* real, int first, int count, int position, int copy) {
  if (first < 1) first = std::max(real->Array_Min(), 1);
  if (count < 0) {
    int max = real->Array_Max();
    count = max > 0 ? clamp_index(int64_t(max) + 1 - first) : max;
  }
  if (position < 1) position = wrap_add(Array_Max(), 1);
  if (count < 1) return;
  elements->ShiftIndices(position, count);
  if (real->Shape() != VariableShape::Array) return;
  AggregateElementTree* from = real->Elements();
  int64_t end = int64_t(first) + count;  // one past the source range
  int64_t delta = int64_t(position) - first;
  // Copies the source elements with index in [lo, hi), read `moved` above
  // where they stood before the gap opened.
  auto copyRange = [&](int64_t lo, int64_t hi, int64_t moved) {
    if (lo >= hi) return;
    int64_t readEnd = hi + moved;
    for (AggregateElement* e = from->AtOrAfter(clamp_index(lo + moved)); e && e->key.index < readEnd;) {
      int32_t i = e->key.index;
      StoreCopy(clamp_index(i - moved + delta), e->value, copy);
      e = i < INT32_MAX ? from->AtOrAfter(i + 1) : nullptr;
    }
  };
  if (real != this) {
    copyRange(first, end, 0);
    return;
  }
  // The gap moved the part of the range at or above position up by count.
  copyRange(first, std::min<int64_t>(end, position), 0);
  copyRange(std::max<int64_t>(first, position), end, count);
}

void Variable::AppendValue(String& out) {
  if (!IsAggregate()) {
    const String& value = Value();
    reserve_more(out, value.length + 1);
    if (out.length) out.AppendChar(',');
    out.Append(value.CStr(), value.length);
    return;
  }
  List<AggregateElement> walk(false);
  elements->CopyToList(&walk);
  for (AggregateElement* e = walk.First(); e; e = walk.Next()) e->value->AppendValue(out);
}
