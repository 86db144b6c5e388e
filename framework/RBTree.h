// Ordered set of item pointers with unique keys: a red-black tree. Each
// instance says how to take an item's key and how to compare a key with an
// item by specializing RBTreeKey<T, K>.
#pragma once

#include <cstdint>
#include <cstring>

#include "framework/List.h"
#include "framework/String.h"

template <typename T, typename K>
struct RBTreeKey;  // static K Of(const T*); static int Compare(K, const T*)

// Texts compare as unsigned bytes up to the NUL, so "B" sorts before "a".
template <>
struct RBTreeKey<String, const char*> {
  static const char* Of(const String* item) { return item->CStr(); }
  static int Compare(const char* key, const String* item) { return std::strcmp(key, item->CStr()); }
};

template <>
struct RBTreeKey<int, int> {
  static int Of(const int* item) { return *item; }
  static int Compare(int key, const int* item) { return key < *item ? -1 : key > *item; }
};

template <typename T>
struct RBTreeNode {
  RBTreeNode* link[2];  // left, right
  int32_t colour;       // 1 black, 0 red
  T* item;
};

template <typename T, typename K>
class RBTree {
public:
  using Node = RBTreeNode<T>;
  static constexpr int32_t Red = 0, Black = 1;

  explicit RBTree(bool owns) : owns(owns) {}
  RBTree(const RBTree&) = delete;
  RBTree& operator=(const RBTree&) = delete;

  virtual ~RBTree() {
    if (count) RBTree::Clear();
  }

  virtual int32_t Count() { return count; }

  // An item whose key is present is not added; the caller keeps it.
  virtual void Insert(T* item) {
    bool added = false;
    root = InsertAt(root, KeyOf(item), item, added);
    root->colour = Black;
    if (added) ++count;
  }

  // Hands the item back unfreed; null when the key is absent.
  virtual T* Remove(K key) {
    if (!root) return nullptr;
    // Top-down removal: push a red node down the search path, so the leaf
    // that is finally unlinked is red and no repair runs upward.
    Node head{{nullptr, root}, Black, nullptr};
    Node *q = &head, *p = nullptr, *g = nullptr, *found = nullptr;
    int dir = 1;
    while (q->link[dir]) {
      int last = dir;
      g = p, p = q, q = q->link[dir];
      int order = Compare(key, q->item);
      dir = order > 0;
      if (order == 0) found = q;
      if (IsRed(q) || IsRed(q->link[dir])) continue;
      if (IsRed(q->link[!dir])) {
        p = p->link[last] = Single(q, dir);
      } else if (Node* s = p->link[!last]) {
        if (!IsRed(s->link[!last]) && !IsRed(s->link[last])) {
          p->colour = Black, s->colour = Red, q->colour = Red;
        } else {
          int side = g->link[1] == p;
          g->link[side] = IsRed(s->link[last]) ? Double(p, last) : Single(p, last);
          q->colour = g->link[side]->colour = Red;
          g->link[side]->link[0]->colour = Black;
          g->link[side]->link[1]->colour = Black;
        }
      }
    }
    T* removed = nullptr;
    if (found) {
      removed = found->item;
      found->item = q->item;
      p->link[p->link[1] == q] = q->link[q->link[0] == nullptr];
      delete q;
      --count;
    }
    root = head.link[1];
    if (root) root->colour = Black;
    return removed;
  }

  virtual T* Find(K key) {
    for (Node* node = root; node;) {
      int order = Compare(key, node->item);
      if (order == 0) return node->item;
      node = node->link[order > 0];
    }
    return nullptr;
  }

  virtual void Clear() {
    Free(root);
    root = nullptr;
    count = 0;
  }

  virtual K KeyOf(T* item) { return RBTreeKey<T, K>::Of(item); }
  virtual int Compare(K key, T* item) { return RBTreeKey<T, K>::Compare(key, item); }

  // Appends the items in ascending key order at the back of the list.
  void CopyTo(List<T>* list) const { Walk(root, list); }
  const Node* Root() const { return root; }

protected:
  bool owns;
  int32_t count = 0;
  Node* root = nullptr;

private:
  static bool IsRed(const Node* node) { return node && node->colour == Red; }

  // Lifts the child on the far side of dir into the node's place.
  static Node* Single(Node* node, int dir) {
    Node* lifted = node->link[!dir];
    node->link[!dir] = lifted->link[dir];
    lifted->link[dir] = node;
    node->colour = Red;
    lifted->colour = Black;
    return lifted;
  }

  static Node* Double(Node* node, int dir) {
    node->link[!dir] = Single(node->link[!dir], !dir);
    return Single(node, dir);
  }

  // Adds a red leaf, then repairs a red-red pair on the way back up.
  Node* InsertAt(Node* node, K key, T* item, bool& added) {
    if (!node) {
      added = true;
      return new Node{{nullptr, nullptr}, Red, item};
    }
    int order = Compare(key, node->item);
    if (order == 0) return node;
    int dir = order > 0;
    node->link[dir] = InsertAt(node->link[dir], key, item, added);
    if (IsRed(node->link[dir])) {
      if (IsRed(node->link[!dir])) {
        node->colour = Red;
        node->link[0]->colour = node->link[1]->colour = Black;
      } else if (IsRed(node->link[dir]->link[dir])) {
        node = Single(node, !dir);
      } else if (IsRed(node->link[dir]->link[!dir])) {
        node = Double(node, !dir);
      }
    }
    return node;
  }

  void Free(Node* node) {
    if (!node) return;
    Free(node->link[0]);
    Free(node->link[1]);
    if (owns) delete node->item;
    delete node;
  }

  static void Walk(const Node* node, List<T>* list) {
    if (!node) return;
    Walk(node->link[0], list);
    list->Insert(node->item, ListPosition::Back);
    Walk(node->link[1], list);
  }
};
