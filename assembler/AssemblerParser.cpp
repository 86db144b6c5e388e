/*
 * Turns the statements the Parser reads into program code. Each On* hook either records a name (a
 * global, system variable, string, function or localized text) or writes opcode and operand bytes
 * through the current FunctionContext. The top-level context is current until a .function for an
 * internal function opens a new context with its own segment. Its .endfunction resolves that
 * function's labels, releases the context and restores the saved top-level one, so at most one
 * internal function is open. Calls are written as placeholders and patched in FinalResolution once
 * every function name is known, which must run after Parse and before Write.
 */
#include "assembler/AssemblerParser.h"

#include <cstdio>
#include <cstring>

#include "assembler/AssemblerApplication.h"
#include "framework/Number.h"
#include "framework/Segment.h"
#include "framework/VariableHash.h"

namespace assembler {

namespace {

// Size parameters handed to the FunctionManager, to the two VariableHash tables and to the
// LocalizedLanguages.
constexpr int32_t function_bits = 8;
constexpr int32_t table_bits = 12;
constexpr int32_t table_capacity = 512;
constexpr int32_t language_bits = 12;
constexpr int32_t language_capacity = 8;
// ORed into the names dictionary's flags by .disable_logging.
constexpr uint32_t disable_logging_flag = 0x01;

// The number n of a string name written s_n (n in decimal without leading
// zeros, under 2^20), as tnc1 names its strings, else -1: those names need
// no record of their own, only a slot in a vector.
int32_t string_number(const char* text, int32_t length) {
  // A length of 3 to 9 allows one to seven digits, so the loop cannot overflow int32, and a
  // leading 0 is allowed only in s_0. For example, s_42 gives 42 while s_042 and s_x give -1.
  // s_1048576 passes the length test but is not under 1 << 20, so it also gives -1.
  if (length < 3 || length > 9 || text[0] != 's' || text[1] != '_' || (text[2] == '0' && length > 3)) return -1;
  int32_t number = 0;
  for (int32_t i = 2; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    number = number * 10 + (text[i] - '0');
  }
  return number < (1 << 20) ? number : -1;
}

}  // namespace

// The top-level context shares globalIdentifiers and globals, so a top-level .local lands in the
// same tables as .global; its labels take records from arena, which lasts as long as the parser.
AssemblerParser::AssemblerParser(AssemblerApplication* application, File* input, const char* fileName,
                                 int32_t verbose)
    : Parser(input), application(application), segments(new SegmentManager),
      functions(new program::FunctionManager(&names, function_bits)),
      languages(&names, application, language_bits, language_capacity, nullptr),
      globals(new VariableHash(&names, table_bits, table_capacity)),
      system(new VariableHash(&names, table_bits, table_capacity)), fileName(fileName), verbose(verbose) {
  // The top-level code: a .local outside any function declares a global.
  currentContext =
      new FunctionContext(this, &names, nullptr, segments->CurrentSegment(), &globalIdentifiers, globals, &arena);
  // contexts holds every context made, so ReleaseNames can release each one.
  contexts.Insert(currentContext, ListPosition::Back);
}

AssemblerParser::~AssemblerParser() {
  // The contexts go before the segments that their Segment pointers refer to.
  contexts.Clear();
  delete segments;
  delete globals;
  delete system;
  delete functions;
}

int32_t AssemblerParser::ReportError(int32_t code, const String& message) {
  // line is the Parser's current line count. Returning 1 makes the caller's result nonzero, which
  // ends Parse's loop.
  application->ReportDiagnostic(code, fileName.CStr(), line, message);
  return 1;
}

int32_t AssemblerParser::OnGlobal(const char* identifier, int32_t identifierLength, const char* text,
                                  int32_t length) {
  // The tables passed are always the global ones, whichever context is current; the context only
  // supplies the checks and the names pool.
  return currentContext->DeclareVariable(globals, &globalIdentifiers, identifier, identifierLength, text, length);
}

int32_t AssemblerParser::OnSystem(const char* identifier, int32_t identifierLength, const char* text,
                                  int32_t length) {
  return currentContext->DeclareVariable(system, &systemIdentifiers, identifier, identifierLength, text, length);
}

int32_t AssemblerParser::OnLocal(const char* identifier, int32_t identifierLength, const char* text,
                                 int32_t length) {
  // At top level this declares a global, since that context's tables are the global ones; inside
  // an internal function it goes to that function's locals.
  return currentContext->DeclareLocal(identifier, identifierLength, text, length);
}

int32_t AssemblerParser::OnString(const char* identifier, int32_t identifierLength, const char* text,
                                  int32_t length) {
  // A numbered name s_n takes slot n of numberedStrings, and any gap is filled with -1. For
  // example, a first .string s_5 grows the vector to 6 slots, leaves slots 0 to 4 at -1 and puts
  // the pool id of the text in slot 5.
  if (int32_t number = string_number(identifier, identifierLength); number >= 0) {
    if (size_t(number) < numberedStrings.size() && numberedStrings[size_t(number)] >= 0)
      return ReportError(311, "Duplicate string identifier \"" + String(identifier, identifierLength) + "\"");
    if (size_t(number) >= numberedStrings.size()) numberedStrings.resize(size_t(number) + 1, -1);
    numberedStrings[size_t(number)] = names.Add(text, length);
    return 0;
  }
  // Other names go into the hashed table; the hash is computed once and serves both the lookup and
  // the insert.
  uint32_t hash = PlaceHolderTable::HashOf(identifier, identifierLength);
  if (stringIdentifiers.Find(identifier, identifierLength, hash))
    return ReportError(311, "Duplicate string identifier \"" + String(identifier, identifierLength) + "\"");
  stringIdentifiers.Add(identifier, identifierLength, names.Add(text, length), hash);
  return 0;
}

int32_t AssemblerParser::OnInstruction(uint16_t opcode, int32_t) {
  // operandNumber restarts so that OnOperand numbers this instruction's operands from 1.
  currentOpcode = opcode;
  operandNumber = 0;
  // Inside an external declaration the opcode is reported and not written.
  if (inExternalDeclaration)
    return ReportError(301, String("Only parameter directives are valid inside an external function declaration"));
  currentContext->EmitOpcode(opcode);
  return 0;
}

int32_t AssemblerParser::Lookup(const PlaceHolderTable& table, const char* text, int32_t length, int32_t code,
                                const char* what) {
  // The found record's value is written as a 4-byte operand.
  if (ResolvablePlaceHolder* found = table.Find(text, length)) {
    currentContext->EmitInt32(found->value);
    return 0;
  }
  return ReportError(code, what + String(text, length) + " not found");
}

int32_t AssemblerParser::OnOperand(const char* text, int32_t length, int32_t, int32_t kind) {
  ++operandNumber;
  int error = 0;
  switch (kind) {
    case OperandInteger: {
      // A number that parse_int rejects is written as 0, and no report is made.
      int32_t value = parse_int(text, length, &error);
      currentContext->EmitInt32(error ? 0 : value);
      return 0;
    }
    case OperandDouble: {
      double value = parse_double(text, length, length, &error);
      currentContext->EmitDouble(error ? 0.0 : value);
      return 0;
    }
    case OperandString:
      // Numbered names resolve through numberedStrings and others through stringIdentifiers. Both
      // give the pool id stored by OnString, so a string operand resolves only when its .string
      // came earlier.
      if (int32_t number = string_number(text, length); number >= 0) {
        if (size_t(number) < numberedStrings.size() && numberedStrings[size_t(number)] >= 0) {
          currentContext->EmitInt32(numberedStrings[size_t(number)]);
          return 0;
        }
        return ReportError(302, "String constant identifier " + String(text, length) + " not found");
      }
      return Lookup(stringIdentifiers, text, length, 302, "String constant identifier ");
    case OperandSystem: return Lookup(systemIdentifiers, text, length, 303, "System variable identifier ");
    case OperandGlobal: return Lookup(globalIdentifiers, text, length, 304, "Global variable identifier ");
    case OperandLocal: return currentContext->EmitLocalReference(text, length);
    // The opcode and operand number travel with the reference because ResolveLabels counts the
    // distance from the end of the instruction.
    case OperandLabel: currentContext->EmitLabelReference(text, length, currentOpcode, operandNumber); return 0;
    case OperandFunction:
      // The placeholder records the offset where the operand goes before EmitInt32 writes -1
      // there; FinalResolution later overwrites those 4 bytes with the function's index.
      calls.push_back(ResolvablePlaceHolder::New(arena, text, length, currentContext->Offset(), currentContext));
      currentContext->EmitInt32(-1);
      return 0;
  }
  return 0;
}

int32_t AssemblerParser::OnFunction(const char* name, int32_t length, uint32_t flags) {
  bool external = flags & program::Function_External;
  int32_t result = 0;
  // When both conditions hold, both are reported, and either one stops the directive before
  // anything is declared.
  if (inExternalDeclaration)
    result = ReportError(306, String("Only parameter directives are valid inside an external function declaration"));
  // An external declaration may sit inside an internal function, but a second internal one may
  // not.
  if (savedContext && !external) result = ReportError(307, String("Nested internal function declarations are not allowed"));
  if (result) return result;
  if (functions->Find(name, length)) return ReportError(308, "Duplicate function: " + String(name, length));
  // An external function gets a declaration and no context, so until .endfunction its body may
  // hold only parameter directives.
  if (external) {
    inExternalDeclaration = 1;
    currentFunction = functions->Declare(name, length, flags);
  } else {
    // An internal function writes into a fresh segment. Its context keeps identifiers of its own
    // (null is passed) and declares locals into the function's locals table, with records in
    // functionArena.
    Segment* segment = segments->NewSegment();
    currentFunction = functions->Define(segment->index, 0, name, length, flags);
    savedContext = currentContext;
    currentContext =
        new FunctionContext(this, &names, currentFunction, segment, nullptr, &currentFunction->locals, &functionArena);
    contexts.Insert(currentContext, ListPosition::Back);
  }
  // The stack lets OnEndFunction return to the enclosing function, as when an external declaration
  // sits inside an internal one.
  openFunctions.Push(currentFunction);
  // Externals are named too, so calls to them resolve to their index as well.
  functionNames.Add(name, length, currentFunction->index, PlaceHolderTable::HashOf(name, length));
  return 0;
}

int32_t AssemblerParser::OnEndFunction() {
  // With neither flag set, no function is open.
  if (!inExternalDeclaration && !savedContext)
    return ReportError(309, String("Found .endfunction without matching .function"));
  int32_t result = 0;
  if (inExternalDeclaration) {
    inExternalDeclaration = 0;
  } else {
    // retn is appended first, so a label placed at the very end of the body still points at code.
    currentContext->EmitOpcode(Op_retn);
    // Labels are resolved before Release, which empties the label and reference tables.
    // functionArena is reset only after that, since those records live in it.
    result = currentContext->ResolveLabels();
    currentContext->Release();
    functionArena.Reset();
    currentContext = savedContext;
    savedContext = nullptr;
  }
  // After Pop, Top gives the function now on top of the stack.
  openFunctions.Pop();
  currentFunction = openFunctions.Top();
  return result;
}

int32_t AssemblerParser::OnParameter(const char* identifier, int32_t identifierLength, const char* text,
                                     int32_t length, int32_t byReference) {
  if (!inExternalDeclaration && !savedContext)
    return ReportError(310, String("Parameter directive must be between .function and .endfunction directives"));
  // The parameter is added to the function first, which yields its local index. Only internal
  // functions also map the identifier to that index, since externals have no context of their own.
  int32_t local = currentFunction->AddParameter(byReference, text, length);
  if (currentFunction->flags & program::Function_External) return 0;
  return currentContext->AddParameter(identifier, identifierLength, local);
}

// Returns 1 on a duplicate label, which Parse turns into error 316.
int32_t AssemblerParser::OnLabel(const char* name, int32_t length) { return currentContext->DefineLabel(name, length); }

int32_t AssemblerParser::SplitLocalizedText(const char* text, int32_t length, int32_t* firstRecord) {
  *firstRecord = localizedTexts.Split(&names, text, length);
  return 0;
}

int32_t AssemblerParser::OnLocalized(const char* language, int32_t languageLength, const char* name,
                                     int32_t nameLength, int32_t firstRecord) {
  // Parse treats -1 from here as error 325.
  return languages.Add(language, languageLength, name, nameLength, firstRecord);
}

int32_t AssemblerParser::OnVersion(const char* text, int32_t length) {
  // For example, "2.5" gives major 2 and minor 5, so 0x20005, and "3" gives 0x30000. Only a higher
  // value replaces the stored one, so from the base 0x10001 a .version 1.0 changes nothing, and
  // several directives keep the highest.
  const void* dot = std::memchr(text, '.', size_t(length));
  int32_t majorLength = dot ? int32_t(static_cast<const char*>(dot) - text) : length;
  uint32_t major = uint32_t(parse_int(text, majorLength, nullptr));
  uint32_t minor = dot ? uint32_t(parse_int(text + majorLength + 1, length - majorLength - 1, nullptr)) : 0;
  int32_t value = int32_t(major << 16 | minor);
  if (value > version) version = value;
  return 0;
}

int32_t AssemblerParser::OnIdent(const char* text, int32_t length) {
  identifiers.Add(text, length);
  return 0;
}

int32_t AssemblerParser::OnDisableLogging() {
  names.flags |= disable_logging_flag;
  return 0;
}

int32_t AssemblerParser::FinalResolution() {
  if (verbose) std::printf("Starting final resolution.\n");
  std::fflush(stdout);
  // With no internal function open the current context is the top-level one.
  int32_t result = savedContext ? ReportError(313, String("Found end of file inside a .function declaration"))
                                : currentContext->ResolveLabels();
  // Calls are patched in the order they were written. The first unknown name stops the loop with
  // 313, and a failed label resolution skips the loop entirely.
  for (size_t i = 0; i < calls.size() && result == 0; ++i) {
    ResolvablePlaceHolder* call = calls[i];
    ResolvablePlaceHolder* target = functionNames.Find(call->name, call->length);
    if (!target) {
      result = ReportError(313, "Unable to resolve function \"" + String(call->name, call->length) + "\"");
      break;
    }
    if (verbose) std::printf("Patching location %d to be value %d\n", call->value, target->value);
    // call->value is the operand's offset in the segment of the context that made the call, and
    // target->value is the function's index.
    call->context->GetSegment()->WriteInt32(call->value, target->value);
  }
  if (verbose) std::printf("Finished final resolution.\n");
  std::fflush(stdout);
  // Nothing reads the input or the names any more: their memory goes back
  // before the program is written.
  ReleaseText();
  // These run whatever the result is, so a failed resolution also leaves no text or names behind.
  ReleaseNames();
  return result;
}

void AssemblerParser::ReleaseNames() {
  // Every context is released here, the top-level one included.
  for (FunctionContext* context = contexts.First(); context; context = contexts.Next()) context->Release();
  for (PlaceHolderTable* table : {&globalIdentifiers, &systemIdentifiers, &functionNames, &stringIdentifiers})
    table->Clear();
  // Swapping with an empty vector frees the capacity, which clear would keep.
  std::vector<int32_t>().swap(numberedStrings);
  std::vector<ResolvablePlaceHolder*>().swap(calls);
  // The arenas go last because the table records and placeholders released above live in them.
  arena.Release();
  functionArena.Release();
}

}  // namespace assembler
