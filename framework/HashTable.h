// Items keyed by text: one contiguous slot array in insertion order, with
// bucket chains linked through slot indexes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "framework/Growth.h"
#include "framework/Hash.h"
#include "framework/String.h"

// How keys of equal length order within a chain.
enum class HashKeyOrder {
  NoCase,  // compare_nocase, whatever the table
  Table,   // compare_nocase in a case-insensitive table, else unsigned bytes
  Bytes,   // unsigned bytes, whatever the table
};

// What a table knows of its items' keys; every element type specializes it:
//   static const char* Text(T* item);
//   static int32_t Length(T* item);
//   static constexpr HashKeyOrder order;
template <typename T>
struct HashTableKey;

template <>
struct HashTableKey<String> {
  static const char* Text(String* item) { return item->data; }
  static int32_t Length(String* item) { return item->length; }
  static constexpr HashKeyOrder order = HashKeyOrder::NoCase;
};

template <typename T>
class HashTable {
  using Key = HashTableKey<T>;
  static constexpr int32_t kGrowth = 512;

public:
  // A table with growing buckets doubles them whenever it holds as many
  // items, so that a lookup stays short however many it holds; the others
  // keep their bucket count, as the tables written into files must.
  HashTable(bool owns, bool case_insensitive, int32_t bits = 12, int32_t capacity = 512,
            bool growing_buckets = false)
      : owns(owns),
        caseInsensitive(case_insensitive),
        growingBuckets(growing_buckets),
        heads(new int32_t[size_t{1} << bits]),
        bits(bits),
        bucketCount(int32_t{1} << bits),
        next(new int32_t[capacity]),
        items(new T*[capacity]),
        capacity(capacity) {
    std::fill_n(heads, bucketCount, -1);
    std::fill_n(next, capacity, -1);
    std::fill_n(items, capacity, nullptr);
  }
  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;

  virtual ~HashTable() {
    FreeItems();
    delete[] heads;
    delete[] next;
    delete[] items;
  }

  // Frees the items when owning; the arrays keep their size.
  virtual void Clear() {
    FreeItems();
    std::fill_n(heads, bucketCount, -1);
    std::fill_n(next, capacity, -1);
    std::fill_n(items, capacity, nullptr);
    count = 0;
  }

  virtual int32_t HashOf(T* item) { return HashKey(Key::Text(item), Key::Length(item)); }

  // -1, 0, 1 as the item's key sorts before, with or after the key: shorter
  // keys first, equal lengths by their bytes.
  virtual int CompareKey(T* item, const char* key, int32_t length) {
    int32_t item_length = Key::Length(item);
    if (item_length != length) return item_length < length ? -1 : 1;
    if (length == 0) return 0;
    const char* text = Key::Text(item);
    if (Key::order == HashKeyOrder::NoCase || (Key::order == HashKeyOrder::Table && caseInsensitive))
      return compare_nocase(text, key, uint32_t(length));
    int c = std::memcmp(text, key, length);
    return (c > 0) - (c < 0);
  }

  virtual int Compare(T* a, T* b) { return CompareKey(a, Key::Text(b), Key::Length(b)); }

  int32_t HashKey(const char* text, int32_t length = -1) {
    if (length < 0) length = int32_t(std::strlen(text));
    uint32_t hash = caseInsensitive ? lookup2_hash_nocase(text, uint32_t(length), 0)
                                    : lookup2_hash(text, uint32_t(length), 0);
    return int32_t(hash & uint32_t(bucketCount - 1));
  }

  // The first item with an equal key, or null.
  T* Find(const char* text, int32_t length = -1) {
    if (length < 0) length = int32_t(std::strlen(text));
    for (int32_t s = heads[HashKey(text, length)]; s != -1; s = next[s]) {
      int c = CompareKey(items[s], text, length);
      if (c == 0) return items[s];
      if (c > 0) break;
    }
    return nullptr;
  }

  // Takes the next slot and links it after every equal key in its chain;
  // returns the slot. Duplicates are not checked.
  int32_t Insert(T* item) {
    if (count == capacity) Grow();
    if (growingBuckets && count >= bucketCount) Rehash();
    int32_t s = count;
    items[s] = item;
    Link(s);
    count = s + 1;
    return s;
  }

  // Unlinks the first item with an equal key and hands it back unfreed; its
  // slot stays empty for good.
  T* Remove(const char* text, int32_t length = -1) {
    if (length < 0) length = int32_t(std::strlen(text));
    for (int32_t* link = &heads[HashKey(text, length)]; *link != -1; link = &next[*link]) {
      int32_t s = *link;
      int c = CompareKey(items[s], text, length);
      if (c > 0) break;
      if (c == 0) {
        T* item = items[s];
        *link = next[s];
        next[s] = -1;
        items[s] = nullptr;
        return item;
      }
    }
    return nullptr;
  }

  // Iteration in insertion order, skipping emptied slots.
  T* First() {
    cursor = 0;
    return SkipEmpty();
  }
  T* Next() {
    if (cursor < count) ++cursor;
    return SkipEmpty();
  }

protected:
  bool owns;
  bool caseInsensitive;
  bool growingBuckets;
  int32_t* heads;
  int32_t bits;
  int32_t bucketCount;
  int32_t* next;
  T** items;
  int32_t capacity;
  int32_t count = 0;
  int32_t cursor = 0;

private:
  T* SkipEmpty() {
    while (cursor < count && !items[cursor]) ++cursor;
    return cursor < count ? items[cursor] : nullptr;
  }

  void FreeItems() {
    if (!owns) return;
    for (int32_t s = 0; s < count; ++s) delete items[s];
  }

  // Links the slot's item after every equal key in its chain.
  void Link(int32_t s) {
    int32_t* link = &heads[HashOf(items[s])];
    while (*link != -1 && Compare(items[s], items[*link]) >= 0) link = &next[*link];
    next[s] = *link;
    *link = s;
  }

  // Twice the buckets; relinking in slot order keeps equal keys in their order.
  void Rehash() {
    delete[] heads;
    ++bits;
    bucketCount *= 2;
    heads = new int32_t[size_t(bucketCount)];
    std::fill_n(heads, bucketCount, -1);
    for (int32_t s = 0; s < count; ++s)
      if (items[s]) Link(s);
  }

  // Doubles (by at least 512 slots) so that filling a table costs linear time.
  void Grow() {
    int32_t grown = grown_capacity(capacity, kGrowth);
    auto* new_next = new int32_t[grown];
    auto* new_items = new T*[grown];
    std::copy_n(next, capacity, new_next);
    std::copy_n(items, capacity, new_items);
    std::fill(new_next + capacity, new_next + grown, -1);
    std::fill(new_items + capacity, new_items + grown, nullptr);
    delete[] next;
    delete[] items;
    next = new_next;
    items = new_items;
    capacity = grown;
  }
};
