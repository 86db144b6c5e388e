// Top-down splay tree of item pointers ordered by a key (Sleator and Tarjan).
#pragma once

#include <cstdint>

#include "framework/List.h"
#include "framework/Stack.h"

template <typename T>
struct SplayTreeNode {
  SplayTreeNode* left;
  SplayTreeNode* right;
  T* item;
};

// What a tree knows of its items' keys; every element type specializes it:
//   static K Of(T* item);
//   static int Compare(K key, T* item);  // <0, 0, >0: key below, at, above the item's key
// A subclass may still override the KeyOf and Compare slots.
template <typename T, typename K>
struct SplayTreeKey;

template <>
struct SplayTreeKey<int, int> {
  static int Of(int* item) { return *item; }
  static int Compare(int key, int* item) { return (key > *item) - (key < *item); }
};

template <typename T, typename K>
class SplayTree {
protected:
  using Node = SplayTreeNode<T>;
  // Trees this large are walked and freed with an explicit stack.
  static constexpr int32_t kIterativeFrom = 100;

public:
  explicit SplayTree(bool owns) : owns(owns) {}
  SplayTree(const SplayTree&) = delete;
  SplayTree& operator=(const SplayTree&) = delete;

  virtual ~SplayTree() {
    if (count) SplayTree::Clear();
  }

  // Equal keys may repeat; a new item goes after the equal ones already held.
  virtual void Insert(T* item) {
    auto* node = new Node{nullptr, nullptr, item};
    ++count;
    if (root) {
      K key = KeyOf(item);
      Splay(key);
      if (Compare(key, root->item) >= 0) {
        node->left = root;
        node->right = root->right;
        root->right = nullptr;
      } else {
        node->right = root;
        node->left = root->left;
        root->left = nullptr;
      }
    }
    root = node;
  }

  virtual T* Remove(K key) {
    Splay(key);
    if (!root || Compare(key, root->item) != 0) return nullptr;
    Node* r = root;
    T* item = r->item;
    if (!r->left || !r->right) {
      root = r->left ? r->left : r->right;
      delete r;
    } else if (!r->right->left) {
      Node* successor = r->right;
      r->item = successor->item;
      r->right = successor->right;
      delete successor;
    } else {
      Node* parent = r->right;
      while (parent->left->left) parent = parent->left;
      Node* successor = parent->left;
      parent->left = successor->right;
      successor->left = r->left;
      successor->right = r->right;
      root = successor;
      delete r;
    }
    --count;
    return item;
  }

  virtual T* Find(K key) {
    Splay(key);
    return root && Compare(key, root->item) == 0 ? root->item : nullptr;
  }

  // Smallest item above the key.
  virtual T* FindNext(K key) {
    Splay(key);
    if (!root) return nullptr;
    if (Compare(key, root->item) < 0) return root->item;
    return root->right ? Leftmost(root->right)->item : nullptr;
  }

  // Largest item below the key.
  virtual T* FindPrevious(K key) {
    Splay(key);
    if (!root) return nullptr;
    if (Compare(key, root->item) > 0) return root->item;
    return root->left ? Rightmost(root->left)->item : nullptr;
  }

  virtual T* First() { return root ? Leftmost(root)->item : nullptr; }
  virtual T* Last() { return root ? Rightmost(root)->item : nullptr; }

  virtual void Clear() {
    if (count >= kIterativeFrom)
      FreeIteratively();
    else
      FreeRecursively(root);
    root = nullptr;
    count = 0;
  }

  virtual void FreeItem(T* item) { delete item; }
  virtual K KeyOf(T* item) { return SplayTreeKey<T, K>::Of(item); }
  virtual int Compare(K key, T* item) { return SplayTreeKey<T, K>::Compare(key, item); }

  // Top-down splay: the node with the key, or the last one met on its path,
  // becomes the root.
  void Splay(K key) {
    if (!root) return;
    Node header{nullptr, nullptr, nullptr};
    Node* left = &header;   // rightmost node of the left-hand tree (header.right)
    Node* right = &header;  // leftmost node of the right-hand tree (header.left)
    Node* t = root;
    for (;;) {
      int c = Compare(key, t->item);
      if (c < 0) {
        if (!t->left) break;
        if (Compare(key, t->left->item) < 0) {
          Node* y = t->left;
          t->left = y->right;
          y->right = t;
          t = y;
          if (!t->left) break;
        }
        right->left = t;
        right = t;
        t = t->left;
      } else if (c > 0) {
        if (!t->right) break;
        if (Compare(key, t->right->item) > 0) {
          Node* y = t->right;
          t->right = y->left;
          y->left = t;
          t = y;
          if (!t->right) break;
        }
        left->right = t;
        left = t;
        t = t->right;
      } else {
        break;
      }
    }
    left->right = t->left;
    right->left = t->right;
    t->left = header.right;
    t->right = header.left;
    root = t;
  }

  // Appends every item in ascending order at the back of the list.
  void CopyToList(List<T>* list) {
    if (count >= kIterativeFrom) {
      Stack<Node> pending(false);
      for (Node* node = root; node || pending.Count(); node = node->right) {
        for (; node; node = node->left) pending.Push(node);
        node = pending.Pop();
        list->Insert(node->item, ListPosition::Back);
      }
    } else {
      CopyRecursively(root, list);
    }
  }

protected:
  bool owns;
  int32_t count = 0;
  Node* root = nullptr;

private:
  static Node* Leftmost(Node* node) {
    while (node->left) node = node->left;
    return node;
  }
  static Node* Rightmost(Node* node) {
    while (node->right) node = node->right;
    return node;
  }

  void FreeRecursively(Node* node) {
    if (!node) return;
    FreeRecursively(node->left);
    if (owns) FreeItem(node->item);
    FreeRecursively(node->right);
    delete node;
  }

  // Post-order with a node stack: children are detached as they are pushed.
  void FreeIteratively() {
    Stack<Node> pending(false);
    pending.Push(root);
    while (Node* node = pending.Top()) {
      if (Node* child = node->left) {
        node->left = nullptr;
        pending.Push(child);
      } else if (Node* child = node->right) {
        node->right = nullptr;
        pending.Push(child);
      } else {
        if (owns) FreeItem(node->item);
        delete node;
        pending.Pop();
      }
    }
  }

  void CopyRecursively(Node* node, List<T>* list) {
    if (!node) return;
    CopyRecursively(node->left, list);
    list->Insert(node->item, ListPosition::Back);
    CopyRecursively(node->right, list);
  }
};
