// The compiler's symbol tables: their store and how a name goes in.
#include "compiler/Symbols.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace compiler {

namespace {

constexpr size_t kLargestBlock = 64 * 1024;

}  // namespace

void* SymbolStore::Take(size_t size) {
  size = (size + alignof(Symbol) - 1) & ~(alignof(Symbol) - 1);
  if (size > room) {
    // A name larger than a block gets a block of its own; the current
    // block keeps serving the names after it.
    if (size > kLargestBlock / 4 && !blocks.empty()) {
      blocks.insert(blocks.end() - 1, std::make_unique_for_overwrite<char[]>(size));
      return blocks[blocks.size() - 2].get();
    }
    size_t block = std::max(nextBlock, size);
    blocks.push_back(std::make_unique_for_overwrite<char[]>(block));
    nextBlock = std::min(nextBlock * 2, kLargestBlock);
    used = 0;
    room = block;
  }
  void* taken = blocks.back().get() + used;
  used += size;
  room -= size;
  return taken;
}

void SymbolStore::Reset() {
  blocks.clear();
  used = room = 0;
  nextBlock = 1024;
}

int32_t SymbolTable::Add(const SymbolKey& key, int32_t number) {
  void* room = store.Take(sizeof(Symbol) + size_t(key.length) + 1);
  char* name = static_cast<char*>(room) + sizeof(Symbol);
  if (key.length > 0) std::memcpy(name, key.text, size_t(key.length));
  name[key.length] = 0;
  auto* symbol = new (room) Symbol{name, key.length, number};
  InsertHashed(symbol, key.hash);
  return number;
}

}  // namespace compiler
