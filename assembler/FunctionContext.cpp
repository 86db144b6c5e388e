#include "assembler/FunctionContext.h"

#include <new>

#include "assembler/AssemblerParser.h"
#include "framework/Dictionary.h"
#include "framework/Segment.h"
#include "framework/VariableHash.h"

namespace assembler {

ResolvablePlaceHolder* ResolvablePlaceHolder::New(const char* text, int32_t length, int32_t value,
                                                  FunctionContext* context, int32_t opcode, int32_t operandNumber) {
  void* block = ::operator new(sizeof(ResolvablePlaceHolder) + size_t(length) + 1);
  char* name = static_cast<char*>(block) + sizeof(ResolvablePlaceHolder);
  std::memcpy(name, text, size_t(length));
  name[length] = 0;
  return ::new (block) ResolvablePlaceHolder(name, length, value, context, opcode, operandNumber);
}

FunctionContext::FunctionContext(AssemblerParser* parser, Dictionary* names, program::Function* function,
                                 Segment* segment, PlaceHolderTree* identifiers, VariableHash* variables)
    : parser(parser), names(names), function(function), segment(segment), identifiers(identifiers),
      variables(variables) {}

FunctionContext::~FunctionContext() {
  if (function) delete identifiers;
}

const char* FunctionContext::Key(const char* text, int32_t length) {
  scratch.Assign(text, length);
  return scratch.CStr();
}

void FunctionContext::EmitOpcode(uint16_t opcode) { offset = segment->WriteInt16(offset, opcode); }

void FunctionContext::EmitInt32(int32_t value) { offset = segment->WriteInt32(offset, value); }

void FunctionContext::EmitDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  offset = segment->WriteDouble(offset, uint32_t(bits), uint32_t(bits >> 32));
}

int32_t FunctionContext::DefineLabel(const char* name, int32_t length) {
  if (labels.Find(Key(name, length))) return 1;
  labels.Insert(ResolvablePlaceHolder::New(name, length, offset));
  return 0;
}

void FunctionContext::EmitLabelReference(const char* name, int32_t length, int32_t opcode, int32_t operandNumber) {
  references.Insert(ResolvablePlaceHolder::New(name, length, offset, nullptr, opcode, operandNumber),
                    ListPosition::Back);
  EmitInt32(0);
}

int32_t FunctionContext::EmitLocalReference(const char* name, int32_t length) {
  if (ResolvablePlaceHolder* local = identifiers->Find(Key(name, length))) {
    EmitInt32(local->value);
    return 0;
  }
  return parser->ReportError(332, "Reference to local " + String(name, length) + " not resolvable");
}

int32_t FunctionContext::AddParameter(const char* identifier, int32_t length, int32_t localIndex) {
  if (identifiers->Find(Key(identifier, length)))
    return parser->ReportError(329, "Duplicate parameter identifier: " + String(identifier, length));
  identifiers->Insert(ResolvablePlaceHolder::New(identifier, length, localIndex));
  return 0;
}

int32_t FunctionContext::DeclareVariable(VariableHash* table, PlaceHolderTree* tree, const char* identifier,
                                         int32_t identifierLength, const char* text, int32_t textLength) {
  if (textLength > 0 && table->FindIndex(-1, text, textLength, nullptr) != -1)
    return parser->ReportError(330, "Duplicate variable " + String(text, textLength));
  if (tree->Find(Key(identifier, identifierLength)))
    return parser->ReportError(331, "Duplicate variable identifier " + String(identifier, identifierLength));
  int32_t index = table->InsertId(names->Add(text, textLength));
  tree->Insert(ResolvablePlaceHolder::New(identifier, identifierLength, index));
  return 0;
}

int32_t FunctionContext::DeclareLocal(const char* identifier, int32_t identifierLength, const char* text,
                                      int32_t textLength) {
  return DeclareVariable(variables, identifiers, identifier, identifierLength, text, textLength);
}

int32_t FunctionContext::ResolveLabels() {
  for (ResolvablePlaceHolder* reference = references.First(); reference; reference = references.Next()) {
    ResolvablePlaceHolder* label = labels.Find(reference->name);
    if (!label) return parser->ReportError(333, "Label " + String(reference->name, reference->length) + " not defined");
    // Counted from the end of the whole instruction: a second 4-byte operand
    // follows a label in operand 1 when bit 0x1000 is set.
    bool secondFollows = reference->operandNumber == 1 && (reference->opcode & 0x1000);
    int32_t end = reference->value + (secondFollows ? 8 : 4);
    segment->WriteInt32(reference->value, int32_t(uint32_t(label->value) - uint32_t(end)));
  }
  return 0;
}

}  // namespace assembler
