#include "framework/Opcodes.h"

#include <algorithm>
#include <array>
#include <bit>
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

// Mnemonics by a perfect hash. Two little-endian words that cover the name
// (overlapping when shorter than twice their width) and its length tell
// every name of up to 16 bytes apart, so one slot and one key comparison
// answer.
constexpr size_t longest_name = 16;
struct NameKey {
  uint64_t first = 0, last = 0;
  uint32_t length = 0;
  constexpr bool operator==(const NameKey&) const = default;
};
template <size_t N>
constexpr uint64_t load(const char* p) {
  uint64_t value = 0;
  // One load at run time; the byte loop serves constant evaluation and
  // big-endian hosts alike.
  if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
    std::memcpy(&value, p, N);
    return value;
  }
  for (size_t i = 0; i < N; ++i) value |= uint64_t(uint8_t(p[i])) << 8 * i;
  return value;
}
// length is 1 to longest_name.
constexpr NameKey key_of(const char* name, size_t length) {
  uint32_t n = uint32_t(length);
  if (length >= 8) return {load<8>(name), load<8>(name + length - 8), n};
  if (length >= 4) return {load<4>(name), load<4>(name + length - 4), n};
  return {load<1>(name) | load<1>(name + length / 2) << 8 | load<1>(name + length - 1) << 16, 0, n};
}

constexpr int slot_bits = 12;
constexpr size_t name_slots = size_t(1) << slot_bits;
constexpr size_t slot_of(const NameKey& key, uint64_t seed) {
  uint64_t mixed = (key.first ^ (key.last << 29 | key.last >> 35) ^ key.length) * seed;
  return size_t(mixed >> (64 - slot_bits));
}

constexpr auto name_keys = [] {
  std::array<NameKey, opcode_count> keys{};
  for (int i = 0; i < opcode_count; ++i) keys[i] = key_of(opcode_table[i].name, opcode_table[i].nameLength);
  return keys;
}();

struct NameSlots {
  uint64_t seed = 0;  // 0: no seed tried made the hash perfect
  std::array<uint8_t, name_slots> rows{};
};
// Tries odd multipliers in a fixed order until every name has a slot of its own.
constexpr NameSlots perfect_slots() {
  NameSlots found;
  uint64_t seed = 0x9E3779B97F4A7C15u;
  for (int attempt = 0; attempt < 1000; ++attempt, seed = seed * 6364136223846793005u + 1442695040888963407u) {
    found.seed = seed | 1;
    found.rows.fill(no_row);
    bool clash = false;
    for (int i = 0; i < opcode_count && !clash; ++i) {
      uint8_t& row = found.rows[slot_of(name_keys[i], found.seed)];
      clash = row != no_row;
      row = uint8_t(i);
    }
    if (!clash) return found;
  }
  return NameSlots{};
}
constexpr NameSlots row_by_name = perfect_slots();
static_assert(row_by_name.seed != 0, "no perfect hash for the mnemonics: widen slot_bits");
constexpr bool names_fit() {
  for (const OpcodeEntry& entry : opcode_table)
    if (entry.nameLength == 0 || entry.nameLength > longest_name) return false;
  return true;
}
static_assert(names_fit());

}  // namespace

const OpcodeEntry* opcode_entry(uint32_t opcode) {
  uint8_t row = row_by_value[value_slot(opcode)];
  return row != no_row && opcode_table[row].opcode == opcode ? &opcode_table[row] : nullptr;
}

const OpcodeEntry* OpcodeLookup::Find(const char* name, int32_t length) {
  if (!name) return nullptr;
  size_t size = length < 0 ? std::strlen(name) : size_t(length);
  if (size == 0 || size > longest_name) return nullptr;
  NameKey key = key_of(name, size);
  uint8_t row = row_by_name.rows[slot_of(key, row_by_name.seed)];
  return row != no_row && name_keys[row] == key ? &opcode_table[row] : nullptr;
}
