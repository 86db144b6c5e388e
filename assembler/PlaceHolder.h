// Names resolved later (labels, label references, identifiers, function
// names, calls) and the hashed tables that find them by their exact bytes.
#pragma once

#include <cstdint>
#include <cstring>

class Arena;

namespace assembler {

class FunctionContext;

// A name resolved later: a label, a label reference, an identifier, a
// function name or a call.
class ResolvablePlaceHolder {
public:
  // The record and its name are carved from the arena and live as long as
  // its blocks: placeholders come by the hundred thousand and die together.
  static ResolvablePlaceHolder* New(Arena& arena, const char* text, int32_t length, int32_t value,
                                    FunctionContext* context = nullptr, int32_t opcode = 0,
                                    int32_t operandNumber = 0);
  ResolvablePlaceHolder(const ResolvablePlaceHolder&) = delete;
  ResolvablePlaceHolder& operator=(const ResolvablePlaceHolder&) = delete;

  char* name;  // arena copy with a NUL: the key in tables
  int32_t length;
  int32_t value;
  FunctionContext* context;  // the call's context; else null
  int32_t opcode;            // a label reference's instruction; else 0
  int32_t operandNumber;     // a label reference's operand, 1 or 2; else 0

private:
  ResolvablePlaceHolder(char* name, int32_t length, int32_t value, FunctionContext* context, int32_t opcode,
                        int32_t operandNumber)
      : name(name), length(length), value(value), context(context), opcode(opcode), operandNumber(operandNumber) {}
};

// Placeholders by name, compared byte for byte (case-sensitive): open
// addressing with linear probing, slots allocated at the first insert and
// doubled before they are half full. Nothing walks these in order.
class PlaceHolderTable {
public:
  // The records added go into arena (not owned).
  explicit PlaceHolderTable(Arena* arena) : arena(arena) {}
  PlaceHolderTable(const PlaceHolderTable&) = delete;
  PlaceHolderTable& operator=(const PlaceHolderTable&) = delete;
  ~PlaceHolderTable() { delete[] slots; }

  // FNV-1a with the high bits folded down: names are short and the hash
  // stays in memory, so a cheap one serves.
  static uint32_t HashOf(const char* text, int32_t length) {
    uint32_t hash = 2166136261u;
    for (int32_t i = 0; i < length; ++i) hash = (hash ^ uint8_t(text[i])) * 16777619u;
    return hash ^ hash >> 16;
  }

  // The item named text, or null; hash is HashOf (text, length).
  ResolvablePlaceHolder* Find(const char* text, int32_t length, uint32_t hash) const {
    if (!slots) return nullptr;
    for (uint32_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots[at];
      if (!slot.item) return nullptr;
      if (slot.hash == hash && slot.item->length == length && std::memcmp(slot.item->name, text, size_t(length)) == 0)
        return slot.item;
    }
  }
  ResolvablePlaceHolder* Find(const char* text, int32_t length) const {
    return Find(text, length, HashOf(text, length));
  }
  // Adds a record for a name not present yet; hash is HashOf (text, length).
  ResolvablePlaceHolder* Add(const char* text, int32_t length, int32_t value, uint32_t hash);
  int32_t Count() const { return count; }
  // Forgets every record (they stay in the arena) and frees the slots.
  void Clear();

private:
  struct Slot {
    uint32_t hash;
    ResolvablePlaceHolder* item;  // null: free
  };

  void Grow();

  Arena* arena;
  Slot* slots = nullptr;
  uint32_t mask = 0;  // slot count - 1
  int32_t count = 0;
};

}  // namespace assembler
