// LIFO of item pointers with a cursor that can walk down from the top.
#pragma once

#include <cstdint>

template <typename T>
struct StackNode {
  StackNode* below;
  T* item;
};

template <typename T>
class Stack {
public:
  explicit Stack(bool owns) : owns(owns) {}
  Stack(const Stack&) = delete;
  Stack& operator=(const Stack&) = delete;

  virtual ~Stack() {
    if (count) Stack::Clear();
  }

  virtual int32_t Count() { return count; }

  virtual void Push(T* item) {
    top = cursor = new StackNode<T>{top, item};
    ++count;
  }

  // Drops (and frees, when owning) every node above the cursor, then pops
  // the cursor's node and hands back its item.
  virtual T* Pop() {
    if (!top) return nullptr;
    // A cursor walked off the bottom leaves nothing to pop down to: pop the top.
    if (!cursor) cursor = top;
    while (top != cursor) DropTop(owns);
    T* item = top->item;
    DropTop(false);
    cursor = top;
    return item;
  }

  virtual T* Top() { return ItemAt(cursor = top); }

  virtual T* Next() {
    if (cursor) cursor = cursor->below;
    return ItemAt(cursor);
  }

  virtual void Clear() {
    while (top) DropTop(owns);
    cursor = nullptr;
  }

protected:
  bool owns;
  int32_t count = 0;
  StackNode<T>* top = nullptr;
  StackNode<T>* cursor = nullptr;

private:
  static T* ItemAt(StackNode<T>* node) { return node ? node->item : nullptr; }

  void DropTop(bool free_item) {
    StackNode<T>* node = top;
    top = node->below;
    if (free_item) delete node->item;
    delete node;
    --count;
  }
};
