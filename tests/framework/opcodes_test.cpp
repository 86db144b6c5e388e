#include "framework/Opcodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// The interface values of every operation, as the engine knows them.
const struct {
  const char* name;
  uint32_t opcode;
} operations[] = {
    {"add", 0x0016},
    {"and", 0x002D},
    {"bitand", 0x0019},
    {"bitoc", 0x001C},
    {"bitor", 0x001A},
    {"bitsl", 0x001D},
    {"bitsr", 0x001E},
    {"bitxor", 0x001B},
    {"call", 0x403D},
    {"capture", 0x0058},
    {"capture_end", 0x0059},
    {"cat", 0x0018},
    {"cin", 0x0030},
    {"cmp", 0x002C},
    {"cmpgg", 0x5301},
    {"cmpgi", 0x5302},
    {"commerce", 0x410F},
    {"commerce_loop", 0x4110},
    {"commerce_stop", 0x4111},
    {"crypt", 0x0023},
    {"dbadd", 0x0204},
    {"dbclose", 0x0201},
    {"dbcloseview", 0x0211},
    {"dbcommand", 0x021A},
    {"dbcommit", 0x0217},
    {"dbcreate", 0x020E},
    {"dbdelete", 0x0206},
    {"dbfilter", 0x0213},
    {"dbfind", 0x0209},
    {"dbgo", 0x0203},
    {"dbmakeindex", 0x020B},
    {"dbopen", 0x0200},
    {"dbopenf", 0x0216},
    {"dbopenview", 0x0210},
    {"dbpack", 0x020C},
    {"dbprimary", 0x0208},
    {"dbquery", 0x0212},
    {"dbreindex", 0x020D},
    {"dbreveal", 0x020F},
    {"dbrevealagg", 0x0215},
    {"dbrevealdb", 0x0214},
    {"dbrollback", 0x0218},
    {"dbsetindex", 0x020A},
    {"dbskip", 0x0202},
    {"dbtransact", 0x0219},
    {"dbundelete", 0x0207},
    {"dbupdate", 0x0205},
    {"div", 0x001F},
    {"do_file", 0x0045},
    {"do_function", 0x0046},
    {"dup", 0x003A},
    {"ecin", 0x0032},
    {"ein", 0x0031},
    {"elem", 0x003E},
    {"elem_ro", 0x003F},
    {"eq", 0x0033},
    {"errmsg", 0x0052},
    {"erroutput", 0x404C},
    {"exit", 0x0043},
    {"export", 0x0105},
    {"ge", 0x0035},
    {"gt", 0x0038},
    {"hide", 0x0047},
    {"http", 0x410C},
    {"http_cf", 0x4112},
    {"http_loop", 0x410D},
    {"http_stop", 0x410E},
    {"httpn", 0x5113},
    {"import", 0x4101},
    {"import_loop", 0x4103},
    {"import_stop", 0x4104},
    {"importf", 0x4102},
    {"in", 0x002F},
    {"incg", 0x5303},
    {"isnull", 0x005A},
    {"jmp", 0x4025},
    {"jmp_eq", 0x4026},
    {"jmp_ge", 0x402A},
    {"jmp_gt", 0x4028},
    {"jmp_le", 0x4029},
    {"jmp_lt", 0x4027},
    {"jmp_ne", 0x402B},
    {"le", 0x0036},
    {"lineno", 0x4044},
    {"localize", 0x404E},
    {"localizev", 0x404F},
    {"lockfile", 0x0048},
    {"lockfile_end", 0x0049},
    {"lt", 0x0037},
    {"memb", 0x0040},
    {"memb_ro", 0x0041},
    {"mod", 0x0021},
    {"modgg", 0x5304},
    {"mul", 0x0020},
    {"ne", 0x0034},
    {"noop", 0x0000},
    {"not", 0x0039},
    {"or", 0x002E},
    {"out", 0x0015},
    {"out_comp", 0x0051},
    {"pop", 0x000B},
    {"pop3", 0x4106},
    {"pop3_delete", 0x0108},
    {"pop3_loop", 0x4107},
    {"pop3_stop", 0x4109},
    {"popd", 0x000F},
    {"popdc", 0x5010},
    {"popg", 0x400D},
    {"popl", 0x400E},
    {"poplvnc", 0x404D},
    {"popn", 0x0011},
    {"popnc", 0x4012},
    {"poprg", 0x4053},
    {"poprl", 0x4054},
    {"poprn", 0x0055},
    {"poprnc", 0x4056},
    {"pops", 0x400C},
    {"pow", 0x0024},
    {"pushc", 0x4001},
    {"pushd", 0x0007},
    {"pushdc", 0x5008},
    {"pushf", 0x8003},
    {"pushg", 0x4005},
    {"pushi", 0x4002},
    {"pushl", 0x4006},
    {"pushn", 0x0009},
    {"pushnc", 0x400A},
    {"pushs", 0x4004},
    {"refer", 0x0057},
    {"ret", 0x003B},
    {"retn", 0x003C},
    {"roundf", 0x0025},
    {"rounds", 0x0022},
    {"smtp", 0x410A},
    {"smtp_end", 0x010B},
    {"smtpn", 0x5114},
    {"sourcefile", 0x404A},
    {"spop", 0x0014},
    {"spush", 0x0013},
    {"stdoutput", 0x4050},
    {"store", 0x0042},
    {"storegi", 0x5305},
    {"sub", 0x0017},
    {"swap", 0x005B},
    {"swapn", 0x505C},
    {"tagerror", 0x504B},
};

TEST(Opcodes, EveryMnemonicHasItsValue) {
  ASSERT_EQ(std::size(operations), size_t(opcode_count));
  for (auto& op : operations) {
    const OpcodeEntry* entry = OpcodeLookup::Find(op.name, -1);
    ASSERT_NE(entry, nullptr) << op.name;
    EXPECT_EQ(entry->opcode, op.opcode) << op.name;
    EXPECT_EQ(entry->nameLength, std::strlen(op.name));
    EXPECT_EQ(opcode_entry(op.opcode), entry) << op.name;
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
