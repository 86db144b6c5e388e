// Where code goes while the assembly text is read: the top-level code or one
// internal function, with its write offset, labels, local identifiers and
// the label references that wait for their targets.
#pragma once

#include <cstdint>
#include <vector>

#include "assembler/PlaceHolder.h"

class Arena;
class Dictionary;
class Segment;
class VariableHash;

namespace program {
class Function;
}

namespace assembler {

class AssemblerParser;

class FunctionContext {
public:
  // identifiers null: the context keeps identifiers of its own (an internal
  // function's). Labels, references and own identifiers go into arena.
  FunctionContext(AssemblerParser* parser, Dictionary* names, program::Function* function, Segment* segment,
                  PlaceHolderTable* identifiers, VariableHash* variables, Arena* arena);
  FunctionContext(const FunctionContext&) = delete;
  FunctionContext& operator=(const FunctionContext&) = delete;
  virtual int32_t DeclareVariable(VariableHash* table, PlaceHolderTable* identifiers, const char* identifier,
                                  int32_t identifierLength, const char* text, int32_t textLength);
  virtual ~FunctionContext() = default;

  void EmitOpcode(uint16_t opcode);
  void EmitInt32(int32_t value);
  void EmitDouble(double value);
  // 1 when the label exists already.
  int32_t DefineLabel(const char* name, int32_t length);
  void EmitLabelReference(const char* name, int32_t length, int32_t opcode, int32_t operandNumber);
  int32_t EmitLocalReference(const char* name, int32_t length);
  int32_t AddParameter(const char* identifier, int32_t length, int32_t localIndex);
  int32_t DeclareLocal(const char* identifier, int32_t identifierLength, const char* text, int32_t textLength);
  int32_t ResolveLabels();
  // Once the labels are resolved: forgets labels, references and own
  // identifiers, whose records the owner of the arena frees in one step,
  // and trims the segment to its code.
  void Release();

  program::Function* GetFunction() const { return function; }
  Segment* GetSegment() const { return segment; }
  int32_t Offset() const { return offset; }

private:
  AssemblerParser* parser;      // not owned
  Dictionary* names;            // not owned
  program::Function* function;  // null for the top-level code
  Segment* segment;             // owned by the segment manager
  int32_t offset = 0;
  Arena* arena;  // not owned
  PlaceHolderTable labels;
  PlaceHolderTable ownIdentifiers;
  PlaceHolderTable* identifiers;                     // ownIdentifiers or the parser's globals
  std::vector<ResolvablePlaceHolder*> references;  // in write order
  VariableHash* variables;                           // not owned
};

}  // namespace assembler
