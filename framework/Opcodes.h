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
#define TARN_OPCODE(name, value, kind1, kind2) Op_##name = value,
#include "framework/Opcodes.def"
#undef TARN_OPCODE
};

constexpr int opcode_count = 0
#define TARN_OPCODE(name, value, kind1, kind2) +1
#include "framework/Opcodes.def"
#undef TARN_OPCODE
    ;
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
