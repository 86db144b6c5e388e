// Placeholder records in arenas and their hashed tables.
#include "assembler/PlaceHolder.h"

#include <new>

#include "framework/Arena.h"

namespace assembler {

namespace {

// The starting slot count; it must be a power of two, because every probe wraps with mask, which
// is slot count minus one.
constexpr uint32_t first_slots = 16;

}  // namespace

// The record is built in place in a block from the arena, and its name comes from arena.CopyText,
// so neither is freed one by one.
ResolvablePlaceHolder* ResolvablePlaceHolder::New(Arena& arena, const char* text, int32_t length, int32_t value,
                                                  FunctionContext* context, int32_t opcode, int32_t operandNumber) {
  void* block = arena.Allocate(sizeof(ResolvablePlaceHolder));
  return ::new (block)
      ResolvablePlaceHolder(arena.CopyText(text, length), length, value, context, opcode, operandNumber);
}

ResolvablePlaceHolder* PlaceHolderTable::Add(const char* text, int32_t length, int32_t value, uint32_t hash) {
  // With no slots the capacity counts as 0, so the first insert grows to 16 slots. With 16 slots,
  // the 9th insert (count 8, 9 * 2 = 18 > 16) doubles to 32 first. The table is at most half full
  // after any insert.
  if (uint32_t(count + 1) * 2 > (slots ? mask + 1 : 0)) Grow();
  // Because the table is never full, this probe always reaches a free slot. Duplicates are not
  // checked.
  uint32_t at = hash & mask;
  while (slots[at].item) at = (at + 1) & mask;
  // The record gets no context and a zero opcode and operand number.
  ResolvablePlaceHolder* item = ResolvablePlaceHolder::New(*arena, text, length, value);
  slots[at] = Slot{hash, item};
  ++count;
  return item;
}

void PlaceHolderTable::Grow() {
  uint32_t size = slots ? (mask + 1) * 2 : first_slots;
  auto* grown = new Slot[size]();
  // Entries move by their stored hash, so no name is hashed again.
  for (uint32_t i = 0; slots && i <= mask; ++i) {
    if (!slots[i].item) continue;
    uint32_t at = slots[i].hash & (size - 1);
    while (grown[at].item) at = (at + 1) & (size - 1);
    grown[at] = slots[i];
  }
  // Only the slot array is freed; the records stay in the arena.
  delete[] slots;
  slots = grown;
  mask = size - 1;
}

void PlaceHolderTable::Clear() {
  delete[] slots;
  slots = nullptr;
  mask = 0;
  count = 0;
}

}  // namespace assembler
