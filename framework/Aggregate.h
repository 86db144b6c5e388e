// Keys, elements and the element tree of arrays and structures.
#pragma once

#include <cstdint>

#include "framework/SplayTree.h"
#include "framework/String.h"

class Variable;

// 32-bit index arithmetic wraps as two's complement instead of overflowing.
inline int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// An array key (index >= 0) or a member key (index -1, by name).
class AggregateIndex {
public:
  String name;    // member name; empty for array keys
  int32_t index;  // array index, -1 for a member key
  mutable String text;  // display text, built on first use

  AggregateIndex() : index(-1) {}
  explicit AggregateIndex(const String& name) : name(name), index(-1) {}
  AggregateIndex(const char* name, int32_t length) : name(name, length), index(-1) {}
  explicit AggregateIndex(int32_t index) : index(index < 0 ? 0 : index) {}
  // Copies allocate only for a member name; the display text is rebuilt on demand.
  AggregateIndex(const AggregateIndex& other) : index(other.index) {
    if (other.name.data) name.Assign(other.name);
  }
  AggregateIndex& operator=(const AggregateIndex&) = delete;

  bool IsArrayKey() const { return index >= 0; }
  // "[index]" or ":name".
  const String& Text() const;
  void Shift(int32_t delta);
  // Array keys by index; member names by compare_nocase over the shorter
  // length, then the shorter first.
  int Compare(const AggregateIndex& other) const;
};

// One element: its key and the variable it holds a reference to.
class AggregateElement {
public:
  AggregateIndex key;
  Variable* value;

  explicit AggregateElement(const AggregateIndex& key);
  AggregateElement(const AggregateIndex& key, Variable* value);
  // Same key, deep copy of the value held only by the new element.
  AggregateElement(const AggregateElement& other);
  AggregateElement& operator=(const AggregateElement&) = delete;

  virtual ~AggregateElement();
  virtual const AggregateIndex& Key() { return key; }
  virtual Variable* Value() { return value; }
  // Retains the new value before releasing the old one, which may be the same.
  virtual void SetValue(Variable* value);
};

template <>
struct SplayTreeKey<AggregateElement, const AggregateIndex&> {
  static const AggregateIndex& Of(AggregateElement* item) { return item->key; }
  static int Compare(const AggregateIndex& key, AggregateElement* item) { return key.Compare(item->key); }
};

// The elements of one aggregate, ordered by key; always owning.
class AggregateElementTree : public SplayTree<AggregateElement, const AggregateIndex&> {
public:
  using Node = SplayTreeNode<AggregateElement>;

  AggregateElementTree() : SplayTree(true) {}
  // Copies every element (deep copies of the values).
  AggregateElementTree(const AggregateElementTree& other);
  AggregateElementTree& operator=(const AggregateElementTree&) = delete;

  // Moves every array key >= from by delta, in place: callers shift only
  // into a gap they opened or over elements they removed.
  virtual void ShiftIndices(int32_t from, int32_t delta);
  virtual void ShiftSubtree(int32_t delta, Node* node);
  virtual void ShiftSubtreeIterative(int32_t delta, Node* node);

  int32_t Count() const { return count; }
  // The element with the smallest index >= i, or the largest <= i.
  AggregateElement* AtOrAfter(int32_t i);
  AggregateElement* AtOrBefore(int32_t i);

private:
  // Trees this large are walked with an explicit stack instead of recursion.
  static constexpr int32_t kIterativeFrom = 100;

  void CopyRecursively(Node* node);
  void CopyIteratively(Node* node);
};
