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
  // keep their bucket count, as the tables written into files must. A
  // growing table keeps each item's full key hash (so a doubling hashes
  // nothing) and buckets items by it: its item type keeps the default HashOf.
  // Its slots double too, so it may start with a single bucket and slot.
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
        capacity(capacity),
        hashes(growing_buckets ? new uint32_t[capacity] : nullptr) {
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
    delete[] hashes;
  }

  // Frees the items when owning; the arrays keep their size. Slots from
  // count on are already empty and unlinked.
  virtual void Clear() {
    FreeItems();
    std::fill_n(heads, bucketCount, -1);
    std::fill_n(next, count, -1);
    std::fill_n(items, count, nullptr);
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
    return int32_t(FullHash(text, length) & uint32_t(bucketCount - 1));
  }

  // The key's hash before masking to a bucket.
  uint32_t FullHash(const char* text, int32_t length) const {
    return caseInsensitive ? lookup2_hash_nocase(text, uint32_t(length), 0)
                           : lookup2_hash(text, uint32_t(length), 0);
  }

  // The first item with an equal key, or null.
  T* Find(const char* text, int32_t length = -1) {
    if (length < 0) length = int32_t(std::strlen(text));
    return FindHashed(text, length, FullHash(text, length));
  }

  // Find with the key's FullHash already known (a lookup before an insert).
  T* FindHashed(const char* text, int32_t length, uint32_t hash) {
    for (int32_t s = heads[hash & uint32_t(bucketCount - 1)]; s != -1; s = next[s]) {
      int c = CompareKey(items[s], text, length);
      if (c == 0) return items[s];
      if (c > 0) break;
    }
    return nullptr;
  }

  // Takes the next slot and links it after every equal key in its chain;
  // returns the slot. Duplicates are not checked.
  int32_t Insert(T* item) {
    return InsertHashed(item, hashes ? FullHash(Key::Text(item), Key::Length(item)) : 0);
  }

  // Insert with the FullHash of the item's key already known; tables
  // without growing buckets ignore it and ask HashOf.
  int32_t InsertHashed(T* item, uint32_t hash) {
    if (count == capacity) Grow();
    if (growingBuckets && count >= bucketCount) Rehash();
    int32_t s = count;
    items[s] = item;
    if (hashes) hashes[s] = hash;
    Link(s, hashes ? int32_t(hash & uint32_t(bucketCount - 1)) : HashOf(item));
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
  uint32_t* hashes;  // growing tables only: FullHash of each slot's key

private:
  T* SkipEmpty() {
    while (cursor < count && !items[cursor]) ++cursor;
    return cursor < count ? items[cursor] : nullptr;
  }

  void FreeItems() {
    if (!owns) return;
    for (int32_t s = 0; s < count; ++s) delete items[s];
  }

  // Links the slot's item after every equal key in its bucket's chain.
  void Link(int32_t s, int32_t bucket) {
    int32_t* link = &heads[bucket];
    while (*link != -1 && Compare(items[s], items[*link]) >= 0) link = &next[*link];
    next[s] = *link;
    *link = s;
  }

  // Twice the buckets: each chain splits in two by the next bit of the
  // stored hashes, keeping its order, so nothing is hashed or compared.
  void Rehash() {
    int32_t old = bucketCount;
    auto* split = new int32_t[size_t(old) * 2];
    for (int32_t b = 0; b < old; ++b) {
      int32_t* tails[2] = {&split[b], &split[b + old]};
      for (int32_t s = heads[b]; s != -1; s = next[s]) {
        int32_t*& tail = tails[(hashes[s] & uint32_t(old)) != 0];
        *tail = s;
        tail = &next[s];
      }
      *tails[0] = *tails[1] = -1;
    }
    delete[] heads;
    heads = split;
    ++bits;
    bucketCount = old * 2;
  }

  // Doubles (by at least 512 slots unless the table grows its buckets) so
  // that filling a table costs linear time.
  void Grow() {
    int32_t grown = grown_capacity(capacity, growingBuckets ? 1 : kGrowth);
    auto* new_next = new int32_t[grown];
    auto* new_items = new T*[grown];
    if (hashes) {
      auto* new_hashes = new uint32_t[grown];
      std::copy_n(hashes, capacity, new_hashes);
      delete[] hashes;
      hashes = new_hashes;
    }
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
