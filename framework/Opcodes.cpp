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
  row(0x0000, "noop"),
  row(0x0007, "pushd"),
  row(0x0009, "pushn"),
  row(0x000B, "pop"),
  row(0x000F, "popd"),
  row(0x0011, "popn"),
  row(0x0013, "spush"),
  row(0x0014, "spop"),
  row(0x0015, "out"),
  row(0x0016, "add"),
  row(0x0017, "sub"),
  row(0x0018, "cat"),
  row(0x0019, "bitand"),
  row(0x001A, "bitor"),
  row(0x001B, "bitxor"),
  row(0x001C, "bitoc"),
  row(0x001D, "bitsl"),
  row(0x001E, "bitsr"),
  row(0x001F, "div"),
  row(0x0020, "mul"),
  row(0x0021, "mod"),
  row(0x0022, "rounds"),
  row(0x0023, "crypt"),
  row(0x0024, "pow"),
  row(0x0025, "roundf"),
  row(0x002C, "cmp"),
  row(0x002D, "and"),
  row(0x002E, "or"),
  row(0x002F, "in"),
  row(0x0030, "cin"),
  row(0x0031, "ein"),
  row(0x0032, "ecin"),
  row(0x0033, "eq"),
  row(0x0034, "ne"),
  row(0x0035, "ge"),
  row(0x0036, "le"),
  row(0x0037, "lt"),
  row(0x0038, "gt"),
  row(0x0039, "not"),
  row(0x003A, "dup"),
  row(0x003B, "ret"),
  row(0x003C, "retn"),
  row(0x003E, "elem"),
  row(0x003F, "elem_ro"),
  row(0x0040, "memb"),
  row(0x0041, "memb_ro"),
  row(0x0042, "store"),
  row(0x0043, "exit"),
  row(0x0045, "do_file"),
  row(0x0046, "do_function"),
  row(0x0047, "hide"),
  row(0x0048, "lockfile"),
  row(0x0049, "lockfile_end"),
  row(0x0051, "out_comp"),
  row(0x0052, "errmsg"),
  row(0x0055, "poprn"),
  row(0x0057, "refer"),
  row(0x0058, "capture"),
  row(0x0059, "capture_end"),
  row(0x005A, "isnull"),
  row(0x005B, "swap"),
  row(0x0105, "export"),
  row(0x0108, "pop3_delete"),
  row(0x010B, "smtp_end"),
  row(0x0200, "dbopen"),
  row(0x0201, "dbclose"),
  row(0x0202, "dbskip"),
  row(0x0203, "dbgo"),
  row(0x0204, "dbadd"),
  row(0x0205, "dbupdate"),
  row(0x0206, "dbdelete"),
  row(0x0207, "dbundelete"),
  row(0x0208, "dbprimary"),
  row(0x0209, "dbfind"),
  row(0x020A, "dbsetindex"),
  row(0x020B, "dbmakeindex"),
  row(0x020C, "dbpack"),
  row(0x020D, "dbreindex"),
  row(0x020E, "dbcreate"),
  row(0x020F, "dbreveal"),
  row(0x0210, "dbopenview"),
  row(0x0211, "dbcloseview"),
  row(0x0212, "dbquery"),
  row(0x0213, "dbfilter"),
  row(0x0214, "dbrevealdb"),
  row(0x0215, "dbrevealagg"),
  row(0x0216, "dbopenf"),
  row(0x0217, "dbcommit"),
  row(0x0218, "dbrollback"),
  row(0x0219, "dbtransact"),
  row(0x021A, "dbcommand"),
  row(0x4001, "pushc", OperandString),
  row(0x4002, "pushi", OperandInteger),
  row(0x4004, "pushs", OperandSystem),
  row(0x4005, "pushg", OperandGlobal),
  row(0x4006, "pushl", OperandLocal),
  row(0x400A, "pushnc", OperandString),
  row(0x400C, "pops", OperandSystem),
  row(0x400D, "popg", OperandGlobal),
  row(0x400E, "popl", OperandLocal),
  row(0x4012, "popnc", OperandString),
  row(0x4025, "jmp", OperandLabel),
  row(0x4026, "jmp_eq", OperandLabel),
  row(0x4027, "jmp_lt", OperandLabel),
  row(0x4028, "jmp_gt", OperandLabel),
  row(0x4029, "jmp_le", OperandLabel),
  row(0x402A, "jmp_ge", OperandLabel),
  row(0x402B, "jmp_ne", OperandLabel),
  row(0x403D, "call", OperandFunction),
  row(0x4044, "lineno", OperandInteger),
  row(0x404A, "sourcefile", OperandString),
  row(0x404C, "erroutput", OperandInteger),
  row(0x404D, "poplvnc", OperandString),
  row(0x404E, "localize", OperandString),
  row(0x404F, "localizev", OperandString),
  row(0x4050, "stdoutput", OperandInteger),
  row(0x4053, "poprg", OperandGlobal),
  row(0x4054, "poprl", OperandLocal),
  row(0x4056, "poprnc", OperandString),
  row(0x4101, "import", OperandLabel),
  row(0x4102, "importf", OperandLabel),
  row(0x4103, "import_loop", OperandLabel),
  row(0x4104, "import_stop", OperandLabel),
  row(0x4106, "pop3", OperandLabel),
  row(0x4107, "pop3_loop", OperandLabel),
  row(0x4109, "pop3_stop", OperandLabel),
  row(0x410A, "smtp", OperandLabel),
  row(0x410C, "http", OperandLabel),
  row(0x410D, "http_loop", OperandLabel),
  row(0x410E, "http_stop", OperandLabel),
  row(0x410F, "commerce", OperandLabel),
  row(0x4110, "commerce_loop", OperandLabel),
  row(0x4111, "commerce_stop", OperandLabel),
  row(0x4112, "http_cf", OperandLabel),
  row(0x5008, "pushdc", OperandString, OperandString),
  row(0x5010, "popdc", OperandString, OperandString),
  row(0x504B, "tagerror", OperandInteger, OperandInteger),
  row(0x505C, "swapn", OperandInteger, OperandInteger),
  row(0x5113, "httpn", OperandLabel, OperandInteger),
  row(0x5114, "smtpn", OperandLabel, OperandInteger),
  row(0x5301, "cmpgg", OperandGlobal, OperandGlobal),
  row(0x5302, "cmpgi", OperandGlobal, OperandInteger),
  row(0x5303, "incg", OperandGlobal, OperandInteger),
  row(0x5304, "modgg", OperandGlobal, OperandGlobal),
  row(0x5305, "storegi", OperandGlobal, OperandInteger),
  row(0x8003, "pushf", OperandDouble),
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
