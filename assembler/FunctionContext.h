// Where code goes while the assembly text is read: the top-level code or one
// internal function, with its write offset, labels, local identifiers and
// the label references that wait for their targets.
#pragma once

#include <cstdint>
#include <cstring>

#include "framework/List.h"
#include "framework/RBTree.h"
#include "framework/String.h"

class Dictionary;
class Segment;
class VariableHash;

namespace program {
class Function;
}

namespace assembler {

class AssemblerParser;
class FunctionContext;

// A name resolved later: a label, a label reference, an identifier, a
// function name or a call.
class ResolvablePlaceHolder {
public:
  // One heap block holds the record and its name: placeholders come by the
  // hundred thousand.
  static ResolvablePlaceHolder* New(const char* text, int32_t length, int32_t value,
                                    FunctionContext* context = nullptr, int32_t opcode = 0,
                                    int32_t operandNumber = 0);
  static void operator delete(void* block) { ::operator delete(block); }
  ResolvablePlaceHolder(const ResolvablePlaceHolder&) = delete;
  ResolvablePlaceHolder& operator=(const ResolvablePlaceHolder&) = delete;
  virtual ~ResolvablePlaceHolder() = default;

  char* name;  // heap copy with a NUL, after the record: the key in trees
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

}  // namespace assembler

// Labels, identifiers and calls compare byte for byte.
template <>
struct RBTreeKey<assembler::ResolvablePlaceHolder, const char*> {
  static const char* Of(const assembler::ResolvablePlaceHolder* item) { return item->name; }
  static int Compare(const char* key, const assembler::ResolvablePlaceHolder* item) {
    return std::strcmp(key, item->name);
  }
};

namespace assembler {

using PlaceHolderTree = RBTree<ResolvablePlaceHolder, const char*>;

class FunctionContext {
public:
  FunctionContext(AssemblerParser* parser, Dictionary* names, program::Function* function, Segment* segment,
                  PlaceHolderTree* identifiers, VariableHash* variables);
  FunctionContext(const FunctionContext&) = delete;
  FunctionContext& operator=(const FunctionContext&) = delete;
  virtual int32_t DeclareVariable(VariableHash* table, PlaceHolderTree* tree, const char* identifier,
                                  int32_t identifierLength, const char* text, int32_t textLength);
  virtual ~FunctionContext();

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

  program::Function* GetFunction() const { return function; }
  Segment* GetSegment() const { return segment; }
  int32_t Offset() const { return offset; }

private:
  const char* Key(const char* text, int32_t length);

  String scratch;
  AssemblerParser* parser;      // not owned
  Dictionary* names;            // not owned
  program::Function* function;  // null for the top-level code
  Segment* segment;             // owned by the segment manager
  int32_t offset = 0;
  PlaceHolderTree labels{true};
  PlaceHolderTree* identifiers;  // owned only for an internal function
  List<ResolvablePlaceHolder> references{true};
  VariableHash* variables;  // not owned
};

}  // namespace assembler
