#include "framework/Opcodes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {

constexpr OpcodeEntry row(uint32_t opcode, const char* name, int32_t kind1 = OperandNone,
                          int32_t kind2 = OperandNone) {
  return {opcode, uint32_t(kind1 != OperandNone) + uint32_t(kind2 != OperandNone), kind1, kind2,
          uint32_t(std::string_view(name).size()), name};
}

}  // namespace

constexpr OpcodeEntry opcode_table[opcode_count] = {
#define TARN_OPCODE(name, value, kind1, kind2) row(value, #name, Operand##kind1, Operand##kind2),
#include "framework/Opcodes.def"
#undef TARN_OPCODE
};

namespace {

constexpr std::string_view name_of(const OpcodeEntry& entry) { return {entry.name, entry.nameLength}; }

constexpr bool by_value(const OpcodeEntry& a, const OpcodeEntry& b) { return a.opcode < b.opcode; }
static_assert(std::is_sorted(std::begin(opcode_table), std::end(opcode_table), by_value));

constexpr uint8_t no_row = 0xFF;
static_assert(opcode_count < no_row);

// The low ten bits with the first operand's width tell the operations
// apart, so they index the rows directly.
constexpr size_t value_slot(uint32_t opcode) { return (opcode & 0x3FF) | (opcode >> 14 & 3) << 10; }
constexpr auto row_by_value = [] {
  std::array<uint8_t, 4096> rows{};
  rows.fill(no_row);
  for (int i = 0; i < opcode_count; ++i) rows[value_slot(opcode_table[i].opcode)] = uint8_t(i);
  return rows;
}();
constexpr bool value_slots_unique() {
  for (int i = 0; i < opcode_count; ++i)
    if (row_by_value[value_slot(opcode_table[i].opcode)] != i) return false;
  return true;
}
static_assert(value_slots_unique());

// Mnemonics by FNV-1a hash, open addressing with linear probing.
constexpr size_t name_slots = 512;
constexpr uint32_t name_hash(const char* name, size_t length) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < length; ++i) h = (h ^ uint8_t(name[i])) * 16777619u;
  return h;
}
constexpr auto row_by_name = [] {
  std::array<uint8_t, name_slots> slots{};
  slots.fill(no_row);
  for (int i = 0; i < opcode_count; ++i) {
    size_t slot = name_hash(opcode_table[i].name, opcode_table[i].nameLength) & (name_slots - 1);
    while (slots[slot] != no_row) slot = (slot + 1) & (name_slots - 1);
    slots[slot] = uint8_t(i);
  }
  return slots;
}();

}  // namespace

const OpcodeEntry* opcode_entry(uint32_t opcode) {
  uint8_t row = row_by_value[value_slot(opcode)];
  return row != no_row && opcode_table[row].opcode == opcode ? &opcode_table[row] : nullptr;
}

const OpcodeEntry* OpcodeLookup::Find(const char* name, int32_t length) {
  if (!name) return nullptr;
  std::string_view key(name, length < 0 ? std::strlen(name) : size_t(length));
  for (size_t slot = name_hash(key.data(), key.size()) & (name_slots - 1); row_by_name[slot] != no_row;
       slot = (slot + 1) & (name_slots - 1))
    if (name_of(opcode_table[row_by_name[slot]]) == key) return &opcode_table[row_by_name[slot]];
  return nullptr;
}
