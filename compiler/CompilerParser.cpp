/*
 * Code generation shared by the compiler parsers. Constants, variables and scratch names are
 * numbered in a CompileState that a sub-parser borrows from its parent. Each one is declared once,
 * on first use, in the declaration output. While any parser in the parent chain is suspended,
 * nothing new is numbered or declared. Output text is split into constant pushes, with the line
 * markers pinned around them.
 */
#include "compiler/CompilerParser.h"

#include <cstdio>
#include <cstring>

#include "compiler/CompilerOutput.h"
#include "framework/MD5.h"
#include "framework/Opcodes.h"

namespace compiler {

CompilerParser::CompilerParser(Tokenizer* tokenizer, const CompileSettings& settings,
                               CompilerApplication* application, int32_t parserMode,
                               CompilerParser* parent)
    : Parser(tokenizer, application, settings, parserMode == 1), parserMode(parserMode),
      state(parent ? parent->state : new CompileState), ownsState(parent == nullptr),
      parent(parent) {
  // The identifier holds 32 '0' digits until BeginFile sets it, and a sub-parser takes its
  // parent's right away.
  std::memset(fileIdentifier, '0', 32);
  fileIdentifier[32] = 0;
  if (parent) std::memcpy(fileIdentifier, parent->fileIdentifier, 32);
}

CompilerParser::~CompilerParser() {
  if (ownsState) delete state;
  delete smtpBlock;
  delete localizedCollector;
  delete arrayList;
}

bool CompilerParser::Suspended() const {
  return suspendedOutput != nullptr || (parent && parent->Suspended());
}

// Declarations land outside any code being collected: in the output that is
// current outside the expression, the parent's for a sub-parser.
Output* CompilerParser::DeclarationOutput() {
  // A sub-parser always defers to the root, so declarations made from filter text land with the
  // root's declarations.
  if (parent) return parent->DeclarationOutput();
  return expressionOutput ? static_cast<Output*>(expressionOutput) : CurrentOutput();
}

int32_t CompilerParser::ConstantId(const char* text, int32_t length, int32_t mode) {
  // While suspended, every constant gets id 0 and nothing is declared.
  if (Suspended()) return 0;
  if (!text) text = "";  // an empty member name has no text: still an empty text
  if (mode == Escape_Backslash && std::memchr(text, '\\', size_t(length))) {
    // The table holds the bytes a constant finally has.
    decoded.Truncate(0);
    for (int32_t i = 0; i < length; i++) {
      // A backslash keeps the byte after it: the text a\nb becomes anb, and a lone backslash at
      // the end is dropped.
      if (text[i] == '\\' && ++i == length) break;
      decoded.AppendChar(text[i]);
    }
    text = decoded.CStr();
    length = decoded.length;
  }
  SymbolKey key = state->constants.Key(text, length);
  int32_t id = state->constants.Number(key);
  if (id >= 0) return id;
  id = state->constants.Add(key, state->nextConstant++);
  // Declared with Escape_Keep because the text has already been decoded.
  EmitString(DeclarationOutput(), text, length, id, Escape_Keep);
  return id;
}

int32_t CompilerParser::VariableIndex(const char* name, int32_t length, int32_t scope) {
  SymbolTable* table;
  switch (scope) {
    case Scope_Local: table = state->locals; break;
    case Scope_Global: table = &state->topLevel; break;
    case Scope_System: table = &state->system; break;
    // Any other scope names a constant, read as backslash-escaped text.
    default: return ConstantId(name, length, Escape_Backslash);
  }
  SymbolKey key = table->Key(name, length);
  int32_t index = table->Number(key);
  if (index >= 0) return index;
  // Known variables still resolve while suspended; only a new one is refused, and it gets 0.
  if (Suspended()) return 0;
  // Indexes count up from 0 in order of first use, separately in each table.
  index = table->Add(key, table->Count());
  EmitVariable(DeclarationOutput(), name, length, index, scope);
  return index;
}

int32_t CompilerParser::ScratchVariable(const char* purpose, int32_t number) {
  if (Suspended()) return 0;
  char name[128];
  // For purpose "loop" and number 3 the name is __scratch:loop_3: followed by the 32-digit file
  // identifier, so files with different identifiers get different names.
  int32_t length = std::snprintf(name, sizeof name, "__scratch:%s_%d:%.*s", purpose, number, 32,
                                 fileIdentifier);
  // snprintf returns the length before truncation, so it is clamped to what the 128-byte buffer
  // holds.
  if (length >= int32_t(sizeof name)) length = int32_t(sizeof name) - 1;
  SymbolKey key = state->scratch->Key(name, length);
  int32_t index = state->scratch->Number(key);
  if (index >= 0) return index;
  // The slot itself is a local; the scratch table only maps the name to that local's index.
  index = state->locals->Add(state->locals->Key(name, length), state->locals->Count());
  state->scratch->Add(key, index);
  EmitVariable(DeclarationOutput(), name, length, index, Scope_Local);
  return index;
}

void CompilerParser::EmitLineNumber() {
  int32_t line = CurrentLine();
  // Nothing is emitted while the line is pinned or when it has not changed.
  if (linePinned || line == lastLine) return;
  lastLine = line;
  EmitOpcode(Op_lineno, line);
}

void CompilerParser::PinLineNumber(int32_t line) {
  linePinned = 1;
  if (line == lastLine) return;
  lastLine = line;
  EmitOpcode(Op_lineno, line);
}

void CompilerParser::UnpinLineNumber() { linePinned = 0; }
// Zero makes the next EmitLineNumber emit its line again, unless that line is 0.
void CompilerParser::ForgetLineNumber() { lastLine = 0; }

int32_t CompilerParser::EmitTextWith(const char* text, int32_t length, int32_t opcode) {
  // Pinning at the current line emits nothing, and it keeps EmitLineNumber silent until
  // UnpinLineNumber below.
  PinLineNumber(lastLine);
  int32_t result = 0;
  // Inside a localized text block the text is gathered instead of emitted.
  if (localizedCollector) {
    localizedCollector->Append(text, length);
  } else {
    int32_t piece = settings.constantSplitSize > 0 ? settings.constantSplitSize : length;
    int32_t at = 0;
    // The do-while emits empty text too, as one empty constant. With a split size of 3, abcdefg
    // becomes abc, def and g, each pushed and then output.
    do {
      int32_t size = length - at < piece ? length - at : piece;
      int32_t id = ConstantId(text + at, size, Escape_Keep);
      // result keeps the last nonzero code from either emit.
      if (int32_t failed = EmitOpcode(Op_pushc, id)) result = failed;
      if (int32_t failed = EmitOpcode(opcode)) result = failed;
      at += size;
    } while (at < length);
  }
  UnpinLineNumber();
  return result;
}

int32_t CompilerParser::EmitText(const char* text, int32_t length) {
  return EmitTextWith(text, length, Op_out);
}

int32_t CompilerParser::EmitTextCompressed(const char* text, int32_t length) {
  return EmitTextWith(text, length, Op_out_comp);
}

int32_t CompilerParser::BeginFile() {
  const String& name = FileName();
  if (parent) {
    // Scratch names stay those of the file the filter text stands in.
    std::memcpy(fileIdentifier, parent->fileIdentifier, 32);
  } else {
    // The root parser's identifier is the MD5 of the file name, written as hex digits.
    unsigned char digest[16];
    MD5().Digest(name.CStr(), uint32_t(name.length), digest);
    MD5::ToHex(digest, fileIdentifier);
  }
  // Parser mode 1 emits no source-file instruction.
  if (parserMode == 1) return 0;
  // The file name keeps every byte, backslashes included.
  return EmitOpcode(Op_sourcefile, ConstantId(name.CStr(), name.length, Escape_Keep));
}

void CompilerParser::SetOutputLevel(int32_t level) {
  currentOutputLevel = level;
  Parser::SetOutputLevel(level);
}

int32_t CompilerParser::ReportUnclosed(Stack<Resolution_Info>* blocks, const char* name,
                                       int32_t result) {
  // Each open block of this kind is reported at the line and file where it opened, then freed.
  // result becomes 1 if any block was open.
  while (Resolution_Info* block = blocks->Pop()) {
    ReportAt<Diag::BlockNotClosed>(block->line, &block->file, name, name);
    delete block;
    result = 1;
  }
  return result;
}

int32_t CompilerParser::PushBlock(int32_t kind) {
  // Each block takes a fresh label number and records where it opened, for the report of a block
  // left unclosed.
  blocks[kind].Push(new Resolution_Info(NewLabel(), CurrentLine(), FileName()));
  return 0;
}

int32_t CompilerParser::Unimplemented(int32_t id) {
  return Report<Diag::UnimplementedTag>(id);
}

int32_t CompilerParser::ReportSlot(AttributeValue* slot) {
  return Report(slot->diagnostic, slot->message);
}

}  // namespace compiler
