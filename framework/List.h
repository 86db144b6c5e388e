// Doubly linked list of item pointers with a cursor.
#pragma once

#include <cstdint>

enum class ListPosition : int32_t { Front = 0, Current = 1, Back = 2 };

template <typename T>
struct ListNode {
  ListNode* previous;
  ListNode* next;
  T* item;
};

// Holds pointers; when owning, frees the items it still holds on Clear and
// destruction. Removal hands the item back unfreed.
template <typename T>
class List {
public:
  explicit List(bool owns) : owns(owns) {}
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  // Runs this class's own Clear and FreeItem: a subclass that frees items
  // differently clears in its own destructor.
  virtual ~List() {
    if (count) List::Clear();
  }

  // The new node goes before the front or the cursor, or after the back,
  // and becomes the cursor.
  virtual void Insert(T* item, ListPosition position) {
    auto* node = new ListNode<T>{nullptr, nullptr, item};
    ++count;
    if (!first) {
      first = last = current = node;
      return;
    }
    // Without a cursor there is nothing to insert before: append.
    ListNode<T>* before = position == ListPosition::Front ? first
                          : position == ListPosition::Current ? current
                                                              : nullptr;
    if (before) {
      node->next = before;
      node->previous = before->previous;
      (before->previous ? before->previous->next : first) = node;
      before->previous = node;
    } else {
      node->previous = last;
      last->next = node;
      last = node;
    }
    current = node;
  }

  virtual T* Remove(ListPosition position) {
    ListNode<T>* node = position == ListPosition::Front ? first
                        : position == ListPosition::Current ? current
                                                            : last;
    if (!node) return nullptr;
    if (node == current)
      current = position == ListPosition::Back ? node->previous : node->next;
    (node->previous ? node->previous->next : first) = node->next;
    (node->next ? node->next->previous : last) = node->previous;
    --count;
    T* item = node->item;
    delete node;
    return item;
  }

  virtual int32_t Count() { return count; }

  // Compares pointers; the cursor ends on the hit, or nowhere.
  virtual T* Find(T* item) {
    for (current = first; current; current = current->next)
      if (current->item == item) return item;
    return nullptr;
  }

  virtual T* First() { return ItemAt(current = first); }
  virtual T* Last() { return ItemAt(current = last); }
  virtual T* Current() { return ItemAt(current); }
  virtual T* Next() {
    if (current) current = current->next;
    return ItemAt(current);
  }
  virtual T* Previous() {
    if (current) current = current->previous;
    return ItemAt(current);
  }

  virtual void Clear() { Drop(owns); }
  virtual void FreeItem(T* item) { delete item; }
  virtual void RemoveAll() { Drop(false); }

protected:
  bool owns;
  int32_t count = 0;
  ListNode<T>* first = nullptr;
  ListNode<T>* current = nullptr;
  ListNode<T>* last = nullptr;

private:
  static T* ItemAt(ListNode<T>* node) { return node ? node->item : nullptr; }

  void Drop(bool free_items) {
    count = 0;
    for (ListNode<T>* node = first; node;) {
      ListNode<T>* next = node->next;
      if (free_items) FreeItem(node->item);
      delete node;
      node = next;
    }
    first = current = last = nullptr;
  }
};
