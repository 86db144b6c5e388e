// The program services of the test host that scripts reach through builtins:
// variables by name and by scope, comparison, language and database settings,
// headers, flushing, sleeping, fatal errors, session ids and the text codings.
#include <cstring>
#include <random>
#include <string_view>

#include "framework/Base64.h"
#include "framework/Hash.h"
#include "framework/Number.h"
#include "framework/Variable.h"
#include "tests/host/HostBlocks.h"
#include "tests/host/TestHost.h"

using testhost::Program;

namespace {

TnVariable* handle_of(Variable* variable) { return reinterpret_cast<TnVariable*>(variable); }
Variable* V(TnVariable* handle) { return reinterpret_cast<Variable*>(handle); }

std::string_view text_of(const char* text, int32_t length) {
  return {text, length < 0 ? std::strlen(text) : size_t(length)};
}

int32_t scope_slot(char scope) {
  switch (scope | 0x20) {
    case 'g': return 0;
    case 'l': return 1;
    case 's': return 2;
    default: return -1;
  }
}

// A number when the whole text reads as one.
bool numeric(Variable* variable, double* value) {
  const String& text = variable->Value();
  int error = 0;
  *value = parse_double(text.CStr(), text.length, text.capacity, &error);
  return text.length > 0 && !error;
}

// A coder's malloc'd result becomes a host block the library hands back or frees.
char* handed_out(char* block) {
  testhost::track_block();
  return block;
}

int32_t list_scope(TnProgram* program, char scope, TnVariableList* list) {
  return tnVariable_Aggregate_List(handle_of(Program::From(program)->Scope(scope)), list);
}

int32_t set_text(std::string& field, const char* text, int32_t length) {
  field.assign(text_of(text, length));
  return 1;
}

}  // namespace

namespace testhost {

Variable* Program::Scope(char scope) {
  int32_t slot = scope_slot(scope);
  if (slot < 0) return nullptr;
  if (!scopes[slot]) {
    auto* variables = new Variable("", 0);
    variables->Reshape(VariableShape::Structure);
    scopes[slot].reset(variables, [](Variable* v) { v->Release(); });
  }
  return scopes[slot].get();
}

}  // namespace testhost

#pragma GCC visibility push(default)
extern "C" {

// "g.name", "l.name" or "s.name" in that scope; a bare name in the local, then
// the global, then the system scope; null when there is none.
TnVariable* tnProgram_Lookup_Variable(TnProgram* program, const char* name, int32_t length) {
  std::string_view text = text_of(name, length);
  char only[2] = {char(text.empty() ? 0 : text[0] | 0x20), 0};
  const char* order = "lgs";
  if (text.size() > 2 && text[1] == '.' && scope_slot(only[0]) >= 0) {
    order = only;
    text.remove_prefix(2);
  }
  for (; *order; ++order) {
    Variable* scope = Program::From(program)->Scope(*order);
    if (Variable* found = scope->Element(AggregateIndex(text.data(), int32_t(text.size())), 0)) return handle_of(found);
  }
  return nullptr;
}

int32_t tnProgram_Global_Variables(TnProgram* program, TnVariableList* list) { return list_scope(program, 'g', list); }
int32_t tnProgram_Local_Variables(TnProgram* program, TnVariableList* list) { return list_scope(program, 'l', list); }
int32_t tnProgram_System_Variables(TnProgram* program, TnVariableList* list) { return list_scope(program, 's', list); }

// 0 when equal: as numbers when both read as numbers, else as texts.
int32_t tnProgram_Compare(TnProgram*, TnVariable* a, TnVariable* b) {
  double x, y;
  if (numeric(V(a), &x) && numeric(V(b), &y)) return x < y ? -1 : x > y ? 1 : 0;
  std::string_view left(V(a)->Value().CStr(), size_t(V(a)->Value().length));
  std::string_view right(V(b)->Value().CStr(), size_t(V(b)->Value().length));
  int order = left.compare(right);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int32_t tnProgram_SetLanguage(TnProgram* program, const char* language, int32_t length) {
  return set_text(Program::From(program)->language, language, length);
}

int32_t tnProgram_SetDefaultLanguage(TnProgram* program, const char* language, int32_t length) {
  return set_text(Program::From(program)->defaultLanguage, language, length);
}

int32_t tnProgram_SetDefaultDatabase(TnProgram* program, const char* database, int32_t length) {
  return set_text(Program::From(program)->defaultDatabase, database, length);
}

// With a take flag set the host owns that block from here on.
int32_t tnProgram_Output_Header(TnProgram* program, char* name, int32_t nameLength, int32_t takeName, char* value,
                                int32_t valueLength, int32_t takeValue) {
  Program::From(program)->headers.emplace_back(text_of(name, nameLength), text_of(value, valueLength));
  if (takeName) testhost::free_block(name);
  if (takeValue) testhost::free_block(value);
  return 1;
}

int32_t tnProgram_Output_Flush(TnProgram* program) { return ++Program::From(program)->flushes; }

// Recorded rather than slept, so that tests stay fast.
void tnProgram_Sleep(TnProgram* program, int32_t msecs) { Program::From(program)->slept += msecs; }

void tnProgram_FatalError(TnProgram* program, const char* message, int32_t length) {
  Program::From(program)->fatalError.assign(text_of(message, length));
}

// 32 random lower-case hexadecimal digits.
char* tnProgram_MakeSessionID(TnProgram*, int32_t* length) {
  static std::random_device source;
  auto* id = static_cast<char*>(testhost::allocate_block(33));
  for (int32_t i = 0; i < 32; i++) id[i] = "0123456789abcdef"[source() & 15];
  id[32] = '\0';
  if (length) *length = 32;
  return id;
}

char* tnProgram_Attribute_Encode(TnProgram*, const char* text, int32_t length, int32_t* resultLength,
                                 int32_t* capacity) {
  return handed_out(attribute_encode(text, length, *resultLength, *capacity));
}

char* tnProgram_Attribute_Decode(TnProgram*, const char* text, int32_t length, int32_t* resultLength,
                                 int32_t* capacity) {
  return handed_out(attribute_decode(text, length, *resultLength, *capacity));
}

char* tnProgram_Entity_Encode(TnProgram*, const char* text, int32_t length, int32_t* resultLength, int32_t* capacity) {
  return handed_out(entity_encode(text, length, *resultLength, *capacity));
}

char* tnProgram_Entity_Decode(TnProgram*, const char* text, int32_t length, int32_t* resultLength, int32_t* capacity) {
  return handed_out(entity_decode(text, length, *resultLength, *capacity));
}

}  // extern "C"
#pragma GCC visibility pop
