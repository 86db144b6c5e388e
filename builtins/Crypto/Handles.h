// The key and certificate handle tables: numbers issued from 1 and never
// reused within a program, entries in an array that grows by 512.
#pragma once

#include <algorithm>

#include "builtins/Crypto/CryptoState.h"

namespace crypto {

constexpr int32_t kHandleGrowth = 512;

// Number 0 issues a new entry holding a fresh object of kind 0 and stores its
// number there; 1..count gives that entry (null once freed); others give null.
template <typename Object>
HandleEntry<Object>* handle_get(TnProgram* program, HandleTable<Object>& table, int32_t& number,
                                Object* (*create)()) {
  if (number != 0) return number > 0 && number <= table.count ? table.entries[number] : nullptr;
  if (table.count == table.capacity - 1) {
    int32_t capacity = table.capacity + kHandleGrowth;
    auto** entries = static_cast<HandleEntry<Object>**>(tnProgram_Allocate(program, int32_t(capacity * sizeof(void*))));
    std::fill_n(entries, capacity, nullptr);
    std::copy_n(table.entries, table.count + 1, entries);
    tnProgram_Free(program, table.entries);
    table.entries = entries;
    table.capacity = capacity;
  }
  auto* entry = static_cast<HandleEntry<Object>*>(tnProgram_Allocate(program, sizeof(HandleEntry<Object>)));
  entry->object = create();
  entry->kind = 0;
  number = ++table.count;
  table.entries[number] = entry;
  return entry;
}

// Frees handle number's object and entry; false when it holds none.
template <typename Object>
bool release_entry(TnProgram* program, HandleTable<Object>& table, int32_t number, void (*release)(Object*)) {
  if (number < 1 || number > table.count || !table.entries[number]) return false;
  HandleEntry<Object>* entry = table.entries[number];
  if (entry->object) release(entry->object);
  tnProgram_Free(program, entry);
  table.entries[number] = nullptr;
  return true;
}

}  // namespace crypto
