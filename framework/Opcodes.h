// The instruction set of compiled programs: operation values, mnemonics,
// operand kinds and the byte layout, shared by every code producer.
#pragma once

#include <cstdint>

// What an operand names; the values are stored in the opcode table.
enum OperandKind : int32_t {
  OperandNone = -1,
  OperandInteger = 0,
  OperandDouble = 1,
  OperandString = 2,    // string pool id of a .string directive
  OperandSystem = 3,    // entry index in the system variable table
  OperandGlobal = 4,    // entry index in the global variable table
  OperandLocal = 5,     // entry index in the function's local table
  OperandLabel = 7,     // displacement from the end of the instruction
  OperandFunction = 8,  // index in the function table
};

struct OpcodeEntry {
  uint32_t opcode;        // 16-bit value, upper half zero
  uint32_t operandCount;  // 0, 1 or 2
  int32_t kind1;          // OperandKind of operand 1, or OperandNone
  int32_t kind2;          // OperandKind of operand 2, or OperandNone
  uint32_t nameLength;
  const char* name;       // lower-case mnemonic
};

// Every operation by its mnemonic; the top four bits give the operand layout.
enum Opcode : uint16_t {
  Op_noop = 0x0000,
  Op_pushd = 0x0007,
  Op_pushn = 0x0009,
  Op_pop = 0x000B,
  Op_popd = 0x000F,
  Op_popn = 0x0011,
  Op_spush = 0x0013,
  Op_spop = 0x0014,
  Op_out = 0x0015,
  Op_add = 0x0016,
  Op_sub = 0x0017,
  Op_cat = 0x0018,
  Op_bitand = 0x0019,
  Op_bitor = 0x001A,
  Op_bitxor = 0x001B,
  Op_bitoc = 0x001C,
  Op_bitsl = 0x001D,
  Op_bitsr = 0x001E,
  Op_div = 0x001F,
  Op_mul = 0x0020,
  Op_mod = 0x0021,
  Op_rounds = 0x0022,
  Op_crypt = 0x0023,
  Op_pow = 0x0024,
  Op_roundf = 0x0025,
  Op_cmp = 0x002C,
  Op_and = 0x002D,
  Op_or = 0x002E,
  Op_in = 0x002F,
  Op_cin = 0x0030,
  Op_ein = 0x0031,
  Op_ecin = 0x0032,
  Op_eq = 0x0033,
  Op_ne = 0x0034,
  Op_ge = 0x0035,
  Op_le = 0x0036,
  Op_lt = 0x0037,
  Op_gt = 0x0038,
  Op_not = 0x0039,
  Op_dup = 0x003A,
  Op_ret = 0x003B,
  Op_retn = 0x003C,
  Op_elem = 0x003E,
  Op_elem_ro = 0x003F,
  Op_memb = 0x0040,
  Op_memb_ro = 0x0041,
  Op_store = 0x0042,
  Op_exit = 0x0043,
  Op_do_file = 0x0045,
  Op_do_function = 0x0046,
  Op_hide = 0x0047,
  Op_lockfile = 0x0048,
  Op_lockfile_end = 0x0049,
  Op_out_comp = 0x0051,
  Op_errmsg = 0x0052,
  Op_poprn = 0x0055,
  Op_refer = 0x0057,
  Op_capture = 0x0058,
  Op_capture_end = 0x0059,
  Op_isnull = 0x005A,
  Op_swap = 0x005B,
  Op_export = 0x0105,
  Op_pop3_delete = 0x0108,
  Op_smtp_end = 0x010B,
  Op_dbopen = 0x0200,
  Op_dbclose = 0x0201,
  Op_dbskip = 0x0202,
  Op_dbgo = 0x0203,
  Op_dbadd = 0x0204,
  Op_dbupdate = 0x0205,
  Op_dbdelete = 0x0206,
  Op_dbundelete = 0x0207,
  Op_dbprimary = 0x0208,
  Op_dbfind = 0x0209,
  Op_dbsetindex = 0x020A,
  Op_dbmakeindex = 0x020B,
  Op_dbpack = 0x020C,
  Op_dbreindex = 0x020D,
  Op_dbcreate = 0x020E,
  Op_dbreveal = 0x020F,
  Op_dbopenview = 0x0210,
  Op_dbcloseview = 0x0211,
  Op_dbquery = 0x0212,
  Op_dbfilter = 0x0213,
  Op_dbrevealdb = 0x0214,
  Op_dbrevealagg = 0x0215,
  Op_dbopenf = 0x0216,
  Op_dbcommit = 0x0217,
  Op_dbrollback = 0x0218,
  Op_dbtransact = 0x0219,
  Op_dbcommand = 0x021A,
  Op_pushc = 0x4001,
  Op_pushi = 0x4002,
  Op_pushs = 0x4004,
  Op_pushg = 0x4005,
  Op_pushl = 0x4006,
  Op_pushnc = 0x400A,
  Op_pops = 0x400C,
  Op_popg = 0x400D,
  Op_popl = 0x400E,
  Op_popnc = 0x4012,
  Op_jmp = 0x4025,
  Op_jmp_eq = 0x4026,
  Op_jmp_lt = 0x4027,
  Op_jmp_gt = 0x4028,
  Op_jmp_le = 0x4029,
  Op_jmp_ge = 0x402A,
  Op_jmp_ne = 0x402B,
  Op_call = 0x403D,
  Op_lineno = 0x4044,
  Op_sourcefile = 0x404A,
  Op_erroutput = 0x404C,
  Op_poplvnc = 0x404D,
  Op_localize = 0x404E,
  Op_localizev = 0x404F,
  Op_stdoutput = 0x4050,
  Op_poprg = 0x4053,
  Op_poprl = 0x4054,
  Op_poprnc = 0x4056,
  Op_import = 0x4101,
  Op_importf = 0x4102,
  Op_import_loop = 0x4103,
  Op_import_stop = 0x4104,
  Op_pop3 = 0x4106,
  Op_pop3_loop = 0x4107,
  Op_pop3_stop = 0x4109,
  Op_smtp = 0x410A,
  Op_http = 0x410C,
  Op_http_loop = 0x410D,
  Op_http_stop = 0x410E,
  Op_commerce = 0x410F,
  Op_commerce_loop = 0x4110,
  Op_commerce_stop = 0x4111,
  Op_http_cf = 0x4112,
  Op_pushdc = 0x5008,
  Op_popdc = 0x5010,
  Op_tagerror = 0x504B,
  Op_swapn = 0x505C,
  Op_httpn = 0x5113,
  Op_smtpn = 0x5114,
  Op_cmpgg = 0x5301,
  Op_cmpgi = 0x5302,
  Op_incg = 0x5303,
  Op_modgg = 0x5304,
  Op_storegi = 0x5305,
  Op_pushf = 0x8003,
};

constexpr int opcode_count = 146;
// Rows in ascending opcode value.
extern const OpcodeEntry opcode_table[opcode_count];

// Bytes of operand 1 and operand 2 as the layout bits say: 0, 4 or 8;
// -1 for the layout pattern that no operation uses.
constexpr int opcode_operand_size(uint32_t opcode, int operand) {
  constexpr int sizes[4] = {0, 4, 8, -1};
  return sizes[(opcode >> (operand == 1 ? 14 : 12)) & 3];
}

// Whole instruction length in bytes, or -1 for an unusable layout.
constexpr int opcode_instruction_length(uint32_t opcode) {
  int first = opcode_operand_size(opcode, 1), second = opcode_operand_size(opcode, 2);
  return first < 0 || second < 0 ? -1 : 2 + first + second;
}

// The row of an operation value, or null when no operation has it.
const OpcodeEntry* opcode_entry(uint32_t opcode);

// Mnemonic lookup of the assembly-text reader: exact and case-sensitive.
class OpcodeLookup {
public:
  virtual ~OpcodeLookup() = default;
  // length -1: up to the NUL. Null when the name is not a mnemonic.
  static const OpcodeEntry* Find(const char* name, int32_t length);
};
