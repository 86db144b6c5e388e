#include "framework/Opcodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Values that code producers and the engine rely on by number.
const struct {
  const char* name;
  uint32_t opcode;
} relied_on[] = {
    {"noop", 0x0000},  {"out", 0x0015},        {"add", 0x0016},      {"cat", 0x0018},   {"pushc", 0x4001},
    {"pushi", 0x4002}, {"call", 0x403D},       {"sourcefile", 0x404A}, {"tagerror", 0x504B},
    {"swapn", 0x505C}, {"smtpn", 0x5114},      {"storegi", 0x5305},  {"pushf", 0x8003},
};

TEST(Opcodes, EveryRowIsFoundByItsNameAndItsValue) {
  EXPECT_EQ(opcode_count, 146);
  std::set<uint32_t> values;
  for (const OpcodeEntry& row : opcode_table) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(values.insert(row.opcode).second);
    EXPECT_EQ(row.nameLength, std::strlen(row.name));
    EXPECT_EQ(OpcodeLookup::Find(row.name, -1), &row);
    EXPECT_EQ(opcode_entry(row.opcode), &row);
  }
  for (size_t i = 1; i < std::size(opcode_table); ++i) EXPECT_LT(opcode_table[i - 1].opcode, opcode_table[i].opcode);
  for (auto& op : relied_on) {
    const OpcodeEntry* entry = OpcodeLookup::Find(op.name, -1);
    ASSERT_NE(entry, nullptr) << op.name;
    EXPECT_EQ(entry->opcode, op.opcode) << op.name;
  }
  EXPECT_NE(OpcodeLookup::Find("roundf", -1), OpcodeLookup::Find("jmp", -1));
  EXPECT_EQ(Op_roundf & 0xFFF, Op_jmp & 0xFFF);
}

// Kinds are what the assembler reads; the layout bits are what the engine
// reads. They must tell the same story for every row.
TEST(Opcodes, KindsAgreeWithLayoutBits) {
  std::set<std::string> names;
  for (const OpcodeEntry& row : opcode_table) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(names.insert(row.name).second);
    EXPECT_EQ(row.opcode >> 16, 0u);
    int kinds[2] = {row.kind1, row.kind2};
    EXPECT_EQ(row.operandCount, uint32_t(kinds[0] >= 0) + uint32_t(kinds[1] >= 0));
    for (int i = 0; i < 2; ++i) {
      int expected = kinds[i] < 0 ? 0 : kinds[i] == OperandDouble ? 8 : 4;
      EXPECT_EQ(opcode_operand_size(row.opcode, i + 1), expected);
    }
    EXPECT_TRUE(kinds[0] >= 0 || kinds[1] < 0);
  }
}

TEST(Opcodes, LookupIsExact) {
  const char* absent[] = {"", "push", "pushii", "PUSHI", "Jmp", "retN", " add", "add ", "noop\n", "jmp_", "db"};
  for (const char* name : absent) EXPECT_EQ(OpcodeLookup::Find(name, -1), nullptr) << '"' << name << '"';
  // An explicit length cuts the text; a NUL inside it is not the end.
  EXPECT_EQ(OpcodeLookup::Find("pushix", 5), opcode_entry(Op_pushi));
  EXPECT_EQ(OpcodeLookup::Find("pop\0s", 5), nullptr);
  EXPECT_EQ(OpcodeLookup::Find("pushi", 4), nullptr);
  EXPECT_EQ(OpcodeLookup::Find(nullptr, 0), nullptr);
}

// The row whose name is exactly these bytes, by walking every row.
const OpcodeEntry* scan(const std::string& name) {
  for (const OpcodeEntry& row : opcode_table)
    if (name == row.name) return &row;
  return nullptr;
}

TEST(Opcodes, LookupAnswersAsAWalkOverEveryRow) {
  // Each name and its near misses: cut short, lengthened, one byte changed
  // in case or value, and glued to another name.
  for (const OpcodeEntry& row : opcode_table) {
    const std::string name = row.name;
    std::vector<std::string> variants = {name, name + "x", name + name, "_" + name, name + "\0"};
    for (size_t cut = 0; cut < name.size(); ++cut) variants.push_back(name.substr(0, cut));
    for (size_t at = 0; at < name.size(); ++at) {
      for (int change : {-1, 1, 'a' - 'A'}) {
        std::string changed = name;
        changed[at] = char(changed[at] - change);
        variants.push_back(changed);
      }
    }
    for (const std::string& variant : variants) {
      EXPECT_EQ(OpcodeLookup::Find(variant.data(), int32_t(variant.size())), scan(variant)) << '"' << variant << '"';
    }
  }
}

TEST(Opcodes, InstructionLengths) {
  struct {
    uint32_t opcode;
    int length;
  } cases[] = {{Op_noop, 2}, {Op_pushi, 6}, {Op_pushf, 10}, {Op_httpn, 10}, {Op_pushdc, 10}, {0xC000, -1}, {0x3000, -1}};
  for (auto& c : cases) EXPECT_EQ(opcode_instruction_length(c.opcode), c.length) << std::hex << c.opcode;
  // Values that share low bits with a known operation are still unknown.
  for (uint32_t unknown : {0x0001u, 0x4000u, 0x8000u, 0xFFFFu, 0x10000u, 0x1025u, 0x10025u, 0xC025u, 0x8025u})
    EXPECT_EQ(opcode_entry(unknown), nullptr) << std::hex << unknown;
}

}  // namespace
