// Names the compiler numbers as it meets them: string constants, variables
// and scratch locals. Each entry keeps its name and its number.
#pragma once

#include <cstdint>

#include "framework/HashTable.h"
#include "framework/String.h"

namespace compiler {

struct Symbol {
  Symbol(const char* text, int32_t length, int32_t number) : name(text, length), number(number) {}
  String name;
  int32_t number;
};

}  // namespace compiler

template <>
struct HashTableKey<compiler::Symbol> {
  static const char* Text(compiler::Symbol* item) { return item->name.data; }
  static int32_t Length(compiler::Symbol* item) { return item->name.length; }
  static constexpr HashKeyOrder order = HashKeyOrder::Table;
};

namespace compiler {

class SymbolTable : public HashTable<Symbol> {
public:
  // In memory only, so the buckets grow with the names: the string
  // constants of a large page run to hundreds of thousands.
  explicit SymbolTable(bool caseInsensitive) : HashTable<Symbol>(true, caseInsensitive, 12, 512, true) {}
  int32_t Count() const { return count; }
  // The number of the name, or -1.
  int32_t Number(const char* text, int32_t length) {
    Symbol* symbol = Find(text, length);
    return symbol ? symbol->number : -1;
  }
  int32_t Add(const char* text, int32_t length, int32_t number) {
    Insert(new Symbol(text, length, number));
    return number;
  }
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
