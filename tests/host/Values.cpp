// The value entries of the test host, on the framework's variables: a handle
// of a variable is the Variable itself, a list handle a VariableList.
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/Aggregate.h"
#include "framework/Variable.h"
#include "tests/host/HostBlocks.h"
#include "tests/host/TestHost.h"

namespace {

Variable* V(TnVariable* handle) { return reinterpret_cast<Variable*>(handle); }
TnVariable* handle_of(Variable* variable) { return reinterpret_cast<TnVariable*>(variable); }
VariableList* L(TnVariableList* handle) { return reinterpret_cast<VariableList*>(handle); }

int32_t text_length(const char* text, int32_t length) { return length < 0 ? int32_t(std::strlen(text)) : length; }

void store_length(int32_t* out, int32_t length) {
  if (out) *out = length;
}

// A variable a library allocated counts as an outstanding block until its last
// reference is gone, so a reference a library forgot to drop shows as a leak.
class HostVariable : public Variable {
public:
  template <typename... Args>
  explicit HostVariable(Args... args) : Variable(args...) {
    testhost::track_block();
  }
  ~HostVariable() override { testhost::forget_block(); }
};

}  // namespace

#pragma GCC visibility push(default)
extern "C" {

TnVariable* tnVariableHash_Index(TnVariableHash* table, int32_t position) {
  auto& variables = testhost::Arguments::From(table)->variables;
  return position >= 0 && size_t(position) < variables.size() ? handle_of(variables[size_t(position)]) : nullptr;
}

const char* tnVariable_Value(TnVariable* variable, int32_t* length) {
  const String& text = V(variable)->Value();
  store_length(length, text.length);
  return text.CStr();
}

char* tnVariable_Value_NS(TnVariable* variable, int32_t* length) {
  const String& text = V(variable)->Value();
  auto* copy = static_cast<char*>(testhost::allocate_block(text.length + 1));
  std::memcpy(copy, text.CStr(), size_t(text.length) + 1);
  store_length(length, text.length);
  return copy;
}

int32_t tnVariable_Value_Integer(TnVariable* variable) { return V(variable)->Value_Integer(); }

double tnVariable_Value_Double(TnVariable* variable) { return V(variable)->Value_Double(); }

int32_t tnVariable_SetValue(TnVariable* variable, const char* text, int32_t length) {
  return V(variable)->SetValue(text, text_length(text, length));
}

int32_t tnVariable_SetValue_Integer(TnVariable* variable, int32_t value) { return V(variable)->SetValue_Integer(value); }

int32_t tnVariable_SetValue_Double(TnVariable* variable, double value) { return V(variable)->SetValue_Double(value); }

int32_t tnVariable_SetValue_Variable(TnVariable* variable, TnVariable* source) {
  return V(variable)->SetValue_Variable(V(source));
}

// The block becomes the variable's text; one without room for the NUL that
// every text carries is copied instead.
int32_t tnVariable_SetValue_Nocopy(TnVariable* variable, char* block, int32_t length, int32_t capacity) {
  testhost::forget_block();
  if (capacity > length) {
    block[length] = '\0';
    return V(variable)->SetValue_Nocopy(block, length, capacity);
  }
  int32_t stored = V(variable)->SetValue(block, length);
  std::free(block);
  return stored;
}

TnVariable* tnVariable_Struct_Member(const char* name, int32_t length, TnVariable* structure, int32_t create) {
  return handle_of(V(structure)->Element(AggregateIndex(name, text_length(name, length)), create));
}

TnVariable* tnVariable_Array_Element(int32_t index, TnVariable* array, int32_t create) {
  return handle_of(V(array)->Element(AggregateIndex(index), create));
}

int32_t tnVariable_Set_Struct_Member(const char* name, int32_t length, TnVariable* value, TnVariable* structure) {
  V(structure)->SetElement(AggregateIndex(name, text_length(name, length)), V(value));
  return 1;
}

int32_t tnVariable_Delete_Struct_Member(const char* name, int32_t length, TnVariable* structure) {
  V(structure)->DeleteElement(AggregateIndex(name, text_length(name, length)), 0);
  return 1;
}

int32_t tnVariable_Set_Array_Element(int32_t index, TnVariable* value, TnVariable* array) {
  V(array)->SetElement(AggregateIndex(index), V(value));
  return 1;
}

int32_t tnVariable_ElementsUsed(TnVariable* array) { return V(array)->ElementsUsed(); }

int32_t tnVariable_Array_Max(TnVariable* array) { return V(array)->Array_Max(); }

// Appends the members or elements in key order; the list holds its own references.
int32_t tnVariable_Aggregate_List(TnVariable* variable, TnVariableList* list) {
  AggregateElementTree* elements = V(variable)->Elements();
  if (!elements) return 0;
  List<AggregateElement> ordered(false);
  elements->CopyToList(&ordered);
  for (AggregateElement* element = ordered.First(); element; element = ordered.Next()) {
    // Listed elements carry their key as their name: the index in decimal or the member name.
    const AggregateIndex& key = element->Key();
    element->Value()->SetName(key.IsArrayKey() ? String(std::to_string(key.index).c_str()) : key.name);
    L(list)->Insert(element->Value(), ListPosition::Back);
  }
  return ordered.Count();
}

TnVariable* tnVariable_Allocate(const char* name, int32_t nameLength, const char* text, int32_t textLength) {
  int32_t length = name ? text_length(name, nameLength) : 0;
  if (!text) return handle_of(new HostVariable(name ? name : "", length));
  return handle_of(new HostVariable(name ? name : "", length, text, text_length(text, textLength)));
}

TnVariable* tnVariable_Allocate_Copy(TnVariable* source) { return handle_of(new HostVariable(*V(source))); }

// A variable that becomes a reference is rebuilt in place as the framework's
// reference class, whose destructor no longer counts it.
int32_t tnVariable_Make_Reference(TnVariable* variable, TnVariable* target) {
  bool tracked = dynamic_cast<HostVariable*>(V(variable)) != nullptr;
  V(variable)->Make_Reference(V(target));
  if (tracked && V(variable)->Kind() == VariableKind::Reference) testhost::forget_block();
  return 1;
}

void tnVariable_Free(TnVariable* variable) {
  if (variable) V(variable)->Release();
}

TnVariableList* tnVariableList_Allocate() { return reinterpret_cast<TnVariableList*>(new VariableList()); }

int32_t tnVariableList_Insert(TnVariableList* list, TnVariable* variable) {
  L(list)->Insert(V(variable), ListPosition::Back);
  return L(list)->Count();
}

TnVariable* tnVariableList_First(TnVariableList* list) { return handle_of(L(list)->First()); }

TnVariable* tnVariableList_Next(TnVariableList* list) { return handle_of(L(list)->Next()); }

void tnVariableList_Free(TnVariableList* list) {
  if (list) L(list)->Free();
}

}  // extern "C"
#pragma GCC visibility pop
