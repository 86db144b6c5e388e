// Writing code into a context, its names, and resolving its labels.
#include "assembler/FunctionContext.h"

#include <cstring>

#include "assembler/AssemblerParser.h"
#include "framework/Arena.h"
#include "framework/Dictionary.h"
#include "framework/Segment.h"
#include "framework/VariableHash.h"

namespace assembler {

// With identifiers null the context uses ownIdentifiers; labels and ownIdentifiers take their
// records from arena.
FunctionContext::FunctionContext(AssemblerParser* parser, Dictionary* names, program::Function* function,
                                 Segment* segment, PlaceHolderTable* identifiers, VariableHash* variables,
                                 Arena* arena)
    : parser(parser), names(names), function(function), segment(segment), arena(arena), labels(arena),
      ownIdentifiers(arena), identifiers(identifiers ? identifiers : &ownIdentifiers), variables(variables) {}

// Each segment write returns the offset just past the bytes written, so offset is where the next
// emit writes.
void FunctionContext::EmitOpcode(uint16_t opcode) { offset = segment->WriteInt16(offset, opcode); }

void FunctionContext::EmitInt32(int32_t value) { offset = segment->WriteInt32(offset, value); }

void FunctionContext::EmitDouble(double value) {
  uint64_t bits;
  // memcpy takes the double's bit pattern without breaking aliasing rules; the low 32 bits are
  // passed first.
  std::memcpy(&bits, &value, sizeof bits);
  offset = segment->WriteDouble(offset, uint32_t(bits), uint32_t(bits >> 32));
}

int32_t FunctionContext::DefineLabel(const char* name, int32_t length) {
  uint32_t hash = PlaceHolderTable::HashOf(name, length);
  // A duplicate keeps the first definition and returns 1.
  if (labels.Find(name, length, hash)) return 1;
  labels.Add(name, length, offset, hash);
  return 0;
}

void FunctionContext::EmitLabelReference(const char* name, int32_t length, int32_t opcode, int32_t operandNumber) {
  // The placeholder records where the 4-byte slot starts, and 0 holds the place until
  // ResolveLabels writes the distance.
  references.push_back(ResolvablePlaceHolder::New(*arena, name, length, offset, nullptr, opcode, operandNumber));
  EmitInt32(0);
}

int32_t FunctionContext::EmitLocalReference(const char* name, int32_t length) {
  if (ResolvablePlaceHolder* local = identifiers->Find(name, length)) {
    EmitInt32(local->value);
    return 0;
  }
  return parser->ReportError(332, "Reference to local " + String(name, length) + " not resolvable");
}

int32_t FunctionContext::AddParameter(const char* identifier, int32_t length, int32_t localIndex) {
  uint32_t hash = PlaceHolderTable::HashOf(identifier, length);
  // Parameters share the identifier table with locals, so a name already used by an earlier local
  // or parameter counts as a duplicate.
  if (identifiers->Find(identifier, length, hash))
    return parser->ReportError(329, "Duplicate parameter identifier: " + String(identifier, length));
  identifiers->Add(identifier, length, localIndex, hash);
  return 0;
}

int32_t FunctionContext::DeclareVariable(VariableHash* table, PlaceHolderTable* tree, const char* identifier,
                                         int32_t identifierLength, const char* text, int32_t textLength) {
  // The variable's text is checked in the table first, unless it is empty, so several empty texts
  // may be declared; the identifier is checked next.
  if (textLength > 0 && table->FindIndex(-1, text, textLength, nullptr) != -1)
    return parser->ReportError(330, "Duplicate variable " + String(text, textLength));
  uint32_t hash = PlaceHolderTable::HashOf(identifier, identifierLength);
  if (tree->Find(identifier, identifierLength, hash))
    return parser->ReportError(331, "Duplicate variable identifier " + String(identifier, identifierLength));
  // The text goes into the names pool, and the index the table gives that id is what the
  // identifier maps to.
  int32_t index = table->InsertId(names->Add(text, textLength));
  tree->Add(identifier, identifierLength, index, hash);
  return 0;
}

int32_t FunctionContext::DeclareLocal(const char* identifier, int32_t identifierLength, const char* text,
                                      int32_t textLength) {
  return DeclareVariable(variables, identifiers, identifier, identifierLength, text, textLength);
}

int32_t FunctionContext::ResolveLabels() {
  for (ResolvablePlaceHolder* reference : references) {
    ResolvablePlaceHolder* label = labels.Find(reference->name, reference->length);
    // The first undefined label stops resolution, and slots patched before it stay written.
    if (!label) return parser->ReportError(333, "Label " + String(reference->name, reference->length) + " not defined");
    // Counted from the end of the whole instruction: a second 4-byte operand
    // follows a label in operand 1 when bit 0x1000 is set.
    bool secondFollows = reference->operandNumber == 1 && (reference->opcode & 0x1000);
    // For example, a reference at offset 10 in operand 1 of an opcode with 0x1000 set ends at 18,
    // so a label at 40 gives 22 and a label at 2 gives -16. Without the bit the end is 14. The
    // subtraction is done unsigned so that it wraps rather than overflows.
    int32_t end = reference->value + (secondFollows ? 8 : 4);
    segment->WriteInt32(reference->value, int32_t(uint32_t(label->value) - uint32_t(end)));
  }
  return 0;
}

void FunctionContext::Release() {
  // The block the segment grew in goes to the next function's segment.
  segment->Fit();
  labels.Clear();
  ownIdentifiers.Clear();
  std::vector<ResolvablePlaceHolder*>().swap(references);
}

}  // namespace assembler
