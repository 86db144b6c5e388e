/*
 * Provides the keys, the elements and an ordered splay tree of elements for arrays and structures.
 * Each element holds a retained reference to a Variable and releases it when destroyed. Keys
 * compare by index first, so member keys (index -1) sort before all array keys. Copying a tree and
 * shifting indices recurse below 100 elements and use an explicit stack from 100 up.
 */
#include "framework/Aggregate.h"

#include <vector>

#include "framework/Hash.h"
#include "framework/Variable.h"

// Built once and cached: index 7 gives "[7]", name "x" gives ":x". Shift clears the cache so that
// it is rebuilt.
const String& AggregateIndex::Text() const {
  if (text.length == 0) {
    if (index >= 0) {
      text.Assign("[", 1);
      text += index;
      text.AppendChar(']');
    } else {
      text.Assign(":", 1);
      text += name;
    }
  }
  return text;
}

void AggregateIndex::Shift(int32_t delta) {
  index = wrap_add(index, delta);
  text.Truncate(0);
}

// Example: "ab" against "ABC" is equal over 2 bytes, so the shorter name comes first and the
// result is -1.
int AggregateIndex::Compare(const AggregateIndex& other) const {
  if (index != other.index) return index < other.index ? -1 : 1;
  if (index >= 0) return 0;
  int32_t shorter = name.length < other.name.length ? name.length : other.name.length;
  if (int c = compare_nocase(name.CStr(), other.name.CStr(), uint32_t(shorter))) return c;
  return (name.length > other.name.length) - (name.length < other.name.length);
}

// The new Variable belongs to this element alone, and the destructor releases it.
AggregateElement::AggregateElement(const AggregateIndex& key) : key(key), value(new Variable()) {}

AggregateElement::AggregateElement(const AggregateIndex& key, Variable* value) : key(key), value(value) {
  value->Retain();
}

// The value is copied rather than shared, so changes to the copy do not reach the original.
AggregateElement::AggregateElement(const AggregateElement& other)
    : key(other.key), value(new Variable(*other.value)) {}

AggregateElement::~AggregateElement() { value->Release(); }

// Retaining first keeps a value alive when newValue is the same object as value.
void AggregateElement::SetValue(Variable* newValue) {
  newValue->Retain();
  value->Release();
  value = newValue;
}

AggregateElementTree::AggregateElementTree(const AggregateElementTree& other) : SplayTree(other.owns) {
  if (other.count >= kIterativeFrom)
    CopyIteratively(other.root);
  else
    CopyRecursively(other.root);
}

void AggregateElementTree::CopyRecursively(Node* node) {
  if (!node) return;
  CopyRecursively(node->left);
  Insert(new AggregateElement(*node->item));
  CopyRecursively(node->right);
}

// Each node before its children.
void AggregateElementTree::CopyIteratively(Node* node) {
  std::vector<Node*> pending{node};
  while (!pending.empty()) {
    Node* n = pending.back();
    pending.pop_back();
    Insert(new AggregateElement(*n->item));
    if (n->right) pending.push_back(n->right);
    if (n->left) pending.push_back(n->left);
  }
}

void AggregateElementTree::ShiftIndices(int32_t from, int32_t delta) {
  if (delta == 0 || !root) return;
  // AggregateIndex clamps a negative from to 0.
  Splay(AggregateIndex(from));
  // Splaying leaves every key >= from at the root or to its right.
  if (root->item->key.index >= from) root->item->key.Shift(delta);
  if (count >= kIterativeFrom)
    ShiftSubtreeIterative(delta, root->right);
  else
    ShiftSubtree(delta, root->right);
}

void AggregateElementTree::ShiftSubtree(int32_t delta, Node* node) {
  if (!node) return;
  ShiftSubtree(delta, node->left);
  node->item->key.Shift(delta);
  ShiftSubtree(delta, node->right);
}

// An in-order walk using a stack of left spines.
void AggregateElementTree::ShiftSubtreeIterative(int32_t delta, Node* node) {
  std::vector<Node*> pending;
  while (node || !pending.empty()) {
    for (; node; node = node->left) pending.push_back(node);
    node = pending.back();
    pending.pop_back();
    node->item->key.Shift(delta);
    node = node->right;
  }
}

AggregateElement* AggregateElementTree::AtOrAfter(int32_t i) {
  // A negative i is clamped to 0 by the key.
  AggregateIndex key(i);
  if (AggregateElement* hit = Find(key)) return hit;
  return FindNext(key);
}

AggregateElement* AggregateElementTree::AtOrBefore(int32_t i) {
  // Refused here because a key clamped to 0 could return an element after i.
  if (i < 0) return nullptr;
  AggregateIndex key(i);
  if (AggregateElement* hit = Find(key)) return hit;
  return FindPrevious(key);
}
