// Names the compiler numbers as it meets them: string constants, variables
// and scratch locals. Each entry keeps its name and its number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/HashTable.h"

namespace compiler {

struct Symbol {
  const char* name;  // NUL-terminated copy in the table's store
  int32_t length;
  int32_t number;
};

// Room for one table's symbols and their names, taken from blocks that
// double up to 64 KiB and are freed together: a large page has tens of
// thousands of constants, each too small to be worth its own allocation.
class SymbolStore {
public:
  // size bytes, aligned for a Symbol.
  void* Take(size_t size);
  // Frees every block.
  void Reset();

private:
  std::vector<std::unique_ptr<char[]>> blocks;
  size_t used = 0;
  size_t room = 0;
  size_t nextBlock = 1024;
};

}  // namespace compiler

template <>
struct HashTableKey<compiler::Symbol> {
  static const char* Text(compiler::Symbol* item) { return item->name; }
  static int32_t Length(compiler::Symbol* item) { return item->length; }
  static constexpr HashKeyOrder order = HashKeyOrder::Table;
};

namespace compiler {

// A name and its hash in one table, so that a lookup and the add after it
// hash the name once.
struct SymbolKey {
  const char* text;
  int32_t length;
  uint32_t hash;
};

class SymbolTable : public HashTable<Symbol> {
public:
  // In memory only, so the buckets start few and grow with the names: the
  // string constants of a large page run to hundreds of thousands, most
  // functions have a handful of locals. The store owns the symbols.
  explicit SymbolTable(bool caseInsensitive) : HashTable<Symbol>(false, caseInsensitive, 4, 512, true) {}
  void Clear() override {
    HashTable<Symbol>::Clear();
    store.Reset();
  }
  int32_t Count() const { return count; }
  SymbolKey Key(const char* text, int32_t length) const { return {text, length, FullHash(text, length)}; }
  // The number of the name, or -1.
  int32_t Number(const SymbolKey& key) {
    Symbol* symbol = FindHashed(key.text, key.length, key.hash);
    return symbol ? symbol->number : -1;
  }
  // key: from this table's Key.
  int32_t Add(const SymbolKey& key, int32_t number);

private:
  SymbolStore store;
};

// What one compile shares with the sub-parsers it starts for filter texts,
// so that their code never declares a constant, label or local twice.
struct CompileState {
  SymbolTable constants{false};
  int32_t nextConstant = 0;
  int32_t nextLabel = 1;
  SymbolTable topLevel{true};
  SymbolTable system{true};
  SymbolTable function{true};
  SymbolTable topScratch{true};
  SymbolTable functionScratch{true};
  SymbolTable* locals = &topLevel;
  SymbolTable* scratch = &topScratch;

  bool InFunction() const { return locals == &function; }
};

}  // namespace compiler
