// Function definitions, the calls made in expressions, and the end of the
// compile: unclosed blocks, and every call checked against the functions
// defined in the source and those of the builtin libraries.
#include <cctype>

#include "compiler/CompilerApplication.h"
#include "compiler/CompilerParser.h"
#include "compiler/KeywordList.h"
#include "framework/ExternalCall.h"
#include "framework/Opcodes.h"

namespace compiler {

namespace {

// Each char is cast to unsigned char because passing a negative char value to the <cctype>
// functions is undefined.
inline bool is_space(char c) { return std::isspace((unsigned char)c) != 0; }
inline bool is_name_start(char c) { return std::isalpha((unsigned char)c) || c == '_'; }
inline bool is_name_char(char c) { return std::isalnum((unsigned char)c) || c == '_'; }

// The name of a function as the assembler reads it: a letter or '_', then
// letters, digits and '_'.
bool valid_function_name(const String& name) {
  // A name such as "2go" fails at index 0, "go_2" passes, and an empty name fails before any byte
  // is read.
  if (name.length == 0 || !is_name_start(name.data[0])) return false;
  for (int32_t i = 1; i < name.length; i++)
    if (!is_name_char(name.data[i])) return false;
  return true;
}

}  // namespace

// Nested definitions are refused. Otherwise locals and scratch are pointed at the function's own
// tables, which are cleared so that names from an earlier function cannot be found. The current
// output level is saved for EndFunction and replaced with markup plus text.
int32_t CompilerParser::StartFunction(int32_t) {
  if (state->InFunction()) return Report<Diag::FunctionNested>();
  state->locals = &state->function;
  state->scratch = &state->functionScratch;
  state->function.Clear();
  state->functionScratch.Clear();
  // EndFunction restores this value, so any level set inside the body lasts only until the
  // function ends.
  savedFunctionLevel = currentOutputLevel;
  SetOutputLevel(Output_Markup | Output_Text);
  return 0;
}

// An end without a start is reported, and nothing is emitted or switched.
int32_t CompilerParser::EndFunction(int32_t) {
  if (!state->InFunction()) return Report<Diag::FunctionEndUnmatched>();
  // The end is emitted while the function's tables are still current; only then do locals and
  // scratch go back to the top-level tables.
  int32_t result = EmitEndFunction();
  state->locals = &state->topLevel;
  state->scratch = &state->topScratch;
  SetOutputLevel(savedFunctionLevel);
  return result;
}

// Reads attribute slot 0 as the name, 1 as the comma list of parameters, 2 as the standard output
// level and 3 as the error output level. The checks run in order: missing name, bad characters,
// suspended code (only a debug note, nothing recorded), and a name already defined.
int32_t CompilerParser::DefineFunction() {
  const String* name = attributes.Slot(0)->text;
  if (!name) return Report<Diag::FunctionNeedsName>();
  if (!valid_function_name(*name)) return Report<Diag::FunctionNameCharacters>(*name);
  // Suspended code returns before the name is recorded, so a later live definition of the same
  // name is not reported as a second one.
  if (Suspended()) return DebugNote<Diag::DiscardingFunction>(*name);
  if (definedFunctions.Find(name->data, name->length)) return Report<Diag::FunctionTwice>(*name);
  // The record is inserted before the parameters are read, so the parameterCount that later calls
  // are checked against is built up on it below.
  auto* function = new Function_Resolution_Info(CurrentLine(), *name, FileName());
  definedFunctions.Insert(function);

  int32_t result = 0;
  // With no slot 2, the settings' default applies, and -1 leaves the level as it is. With slot 2,
  // currentOutputLevel is read back because ApplyStandardOutputLevel sets it even when a word
  // fails.
  int32_t standardLevel = settings.defaultFunctionFlags;
  if (const String* level = attributes.Slot(2)->text) {
    result = ApplyStandardOutputLevel(level->CStr(), level->length);
    standardLevel = currentOutputLevel;
  } else if (standardLevel != -1) {
    SetOutputLevel(standardLevel);
  }
  // Stays -1 when the attribute is absent. Otherwise it starts at 0 and only the listed words set
  // bits; for example, "runtime" gives 1.
  int32_t errorLevel = -1;
  if (const String* level = attributes.Slot(3)->text) {
    errorLevel = 0;
    if (int32_t failed = ParseKeywordList(&errorLevel, level->CStr(), level->length,
                                          error_output_keywords, "ERROROUTPUTLEVEL"))
      result = failed;
  }
  // Later failures overwrite result, but no failure stops the remaining steps, so the function is
  // still emitted and its parameters declared.
  if (int32_t failed = EmitFunction(name->data, name->length, 0, standardLevel, errorLevel))
    result = failed;
  // BeginFile is called after the function header is emitted and before any parameter, so the
  // parameters are the first thing inside the function.
  if (int32_t failed = BeginFile()) result = failed;

  if (const String* parameters = attributes.Slot(1)->text) {
    const char* text = parameters->CStr();
    int32_t start = 0;
    // i runs to length inclusive so that the piece after the last comma is handled at i == length.
    // For "a, b var" the pieces are "a" and " b var". For "a," only "a" is declared, because the
    // empty trailing piece stops the loop.
    for (int32_t i = 0; i <= parameters->length; i++) {
      if (i < parameters->length && text[i] != ',') continue;
      // A piece after the last comma counts only when it holds something.
      if (i == parameters->length && i == start) break;
      if (int32_t failed = DeclareParameter(text + start, i - start)) result = failed;
      // Counted even when DeclareParameter fails, so the count always equals the number of pieces
      // handed to DeclareParameter.
      function->parameterCount++;
      start = i + 1;
    }
  }
  return result;
}

// Trims the piece, and then looks for a second word. If that word begins with "var" in any case
// (only three bytes are compared), the name is cut to the first word and the parameter is passed
// by reference. For example, " total VAR " gives the name "total" with byValue 0. A second word
// without "var" keeps the whole trimmed text as the name.
int32_t CompilerParser::DeclareParameter(const char* text, int32_t length) {
  while (length > 0 && is_space(*text)) text++, length--;
  while (length > 0 && is_space(text[length - 1])) length--;
  int32_t nameLength = length;
  int32_t byValue = 1;
  int32_t blank = 0;
  while (blank < length && !is_space(text[blank])) blank++;
  if (blank < length) {
    int32_t rest = blank;
    while (rest < length && is_space(text[rest])) rest++;
    if (length - rest >= 3 && compare_nocase(text + rest, "var", 3) == 0) {
      byValue = 0;
      nameLength = blank;
    }
  }
  if (state->locals->Find(text, nameLength)) return Report<Diag::ParameterTwice>(text_piece(text, nameLength));
  // The index is the count before the add, so parameters are numbered 0, 1, 2 in the order they
  // are listed.
  int32_t index = state->locals->Add(state->locals->Key(text, nameLength), state->locals->Count());
  return EmitParameter(text, nameLength, index, byValue);
}

// Only the first call of each name in live code is recorded, with its argument count and line.
// recordedCalls keeps that order for ResolveCalls, so later calls of the same name are never
// count-checked.
int32_t CompilerParser::EmitCall(const char* name, int32_t length, int32_t arguments,
                                 int32_t lowercase) {
  if (!Suspended() && !calledFunctions.Find(name, length)) {
    auto* call = new Function_Resolution_Info(CurrentLine(), name, length, FileName());
    call->parameterCount = arguments;
    calledFunctions.Insert(call);
    recordedCalls.Insert(call, ListPosition::Back);
  }
  return EmitOperandText(Op_call, name, length, lowercase);
}

// The checks run only when no includer is open, that is, for the outermost file. Each
// ReportUnclosed receives the running result and returns it, so every unclosed kind is reported
// rather than only the first.
int32_t CompilerParser::EndOfFile(int32_t result) {
  if (includes.Count() == 0) {
    static const int32_t unclosed[] = {Block_If,      Block_Ifdef, Block_Commerce, Block_Import,
                                       Block_Pop,     Block_LockFile, Block_While, Block_Call,
                                       Block_Capture, Block_For,   Block_Foreach};
    // Blocks are reported in the order of the unclosed array, not the order in which they were
    // opened.
    for (int32_t kind : unclosed) result = ReportUnclosed(&blocks[kind], BlockName(kind), result);
    // Array and TnLOCALIZED blocks are reported the same way.
    result = ReportUnclosed(&openArray, tag_name(openArrayTag), result);
    result = ReportUnclosed(&openLocalized, tag_name(Tag_Localized), result);
    delete arrayList;
    arrayList = nullptr;
    if (smtpBlock) {
      ReportAt<Diag::SmtpNotClosed>(smtpBlock->line, &smtpBlock->file);
      result = 1;
    }
    if (state->InFunction()) {
      Report<Diag::FunctionNotClosed>();
      result = 1;
    }
    result = ResolveCalls(result);
    DeclareExternals();
  }
  // The end-of-file code is emitted only when no check failed, including the call checks run just
  // above.
  if (result == 0) EmitEndOfFile();
  return result;
}

// Looks up each recorded call first among functions defined in the source, then among builtins,
// then among stubs already made. If the name is found nowhere, a stub is emitted and the call is
// reported. For example, an unresolved foo(a, b) gives a stub with by-value parameters "param1"
// and "param2" at indices 1 and 2.
int32_t CompilerParser::ResolveCalls(int32_t result) {
  ExternalCallManager* builtins = settings.builtins;
  // Argument counts are compared only while nothing but a count failed.
  bool compare = result == 0;
  // Calls are handled in first-call order, so diagnostics come out in the order the calls were
  // first met.
  for (Function_Resolution_Info* call = recordedCalls.First(); call; call = recordedCalls.Next()) {
    const char* name = call->name.data;
    int32_t length = call->name.length;
    int32_t expected;
    if (Function_Resolution_Info* defined = definedFunctions.Find(name, length)) {
      expected = defined->parameterCount;
    } else if (ExternalCall* builtin = builtins ? builtins->FindFunction(name, length) : nullptr) {
      expected = builtin->Entry()->parameterCount;
    } else if (Function_Resolution_Info* stub = stubbedFunctions.Find(name, length)) {
      expected = stub->parameterCount;
    } else {
      // A later call of a stubbed name is counted against the argument count of the call that made
      // the stub.
      stubbedFunctions.Insert(call);
      EmitFunction(name, length, Function_Unresolved, -1, -1);
      // Stub parameter indices start at 1, while defined and external parameters start at 0.
      for (int32_t i = 1; i <= call->parameterCount; i++) {
        String parameter("param");
        parameter += i;
        EmitParameter(parameter.data, parameter.length, i, 1);
      }
      EmitEndFunction();
      ReportAt<Diag::FunctionUnresolved>(call->line, &call->file, call->name);
      result = 1;
      compare = false;
      continue;
    }
    // Counts are compared only when the result was 0 on entry and no call has yet failed to
    // resolve; after the first unresolved name, every count mismatch is skipped.
    if (!compare || expected == call->parameterCount) continue;
    if (ReportAt<Diag::ParameterCount>(call->line, &call->file, call->name, expected, call->parameterCount))
      result = 1;
  }
  return result;
}

// For each called name that is not defined in the source but is known to the builtins, emits an
// external function with the builtin's own parameter names. This runs after ResolveCalls, so stubs
// come first. Without a builtins manager nothing is declared.
void CompilerParser::DeclareExternals() {
  ExternalCallManager* builtins = settings.builtins;
  if (!builtins) return;
  for (Function_Resolution_Info* call = calledFunctions.First(); call; call = calledFunctions.Next()) {
    const char* name = call->name.data;
    int32_t length = call->name.length;
    if (definedFunctions.Find(name, length)) continue;
    ExternalCall* builtin = builtins->FindFunction(name, length);
    if (!builtin) continue;
    const BuiltinFunction* entry = builtin->Entry();
    EmitFunction(name, length, Function_External, -1, -1);
    // Indices run from 0, in the builtin table's order.
    for (int32_t i = 0; i < entry->parameterCount; i++) {
      const BuiltinParameter& parameter = entry->parameters[i];
      // A by-reference builtin parameter is emitted with byValue 0, the same value
      // DeclareParameter uses for "var".
      EmitParameter(parameter.name, parameter.nameLength, i, !parameter.byReference);
    }
    EmitEndFunction();
  }
}

}  // namespace compiler
