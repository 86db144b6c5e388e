// The array, identity and reference entries of the test host, on the
// framework's variables: each passes its call to the Variable operation of the
// same name.
#include "framework/Variable.h"
#include "tests/host/TestHost.h"

namespace {

// A handle is the Variable's own address under another type, so V and handle_of undo each other
// and no entry allocates anything to cross the boundary.
Variable* V(TnVariable* handle) { return reinterpret_cast<Variable*>(handle); }
TnVariable* handle_of(Variable* variable) { return reinterpret_cast<TnVariable*>(variable); }

}  // namespace

#pragma GCC visibility push(default)
extern "C" {

TnVariable* tnVariable_NextIdentity(TnVariable* variable) { return handle_of(V(variable)->NextIdentity()); }

TnVariable* tnVariable_RealIdentity(TnVariable* variable) { return handle_of(V(variable)->RealIdentity()); }

// The length is written only when the caller passes somewhere to put it.
const char* tnVariable_Name(TnVariable* variable, int32_t* length) {
  const String& name = V(variable)->Name();
  if (length) *length = name.length;
  return name.CStr();
}

// 0 scalar, 1 array, 2 structure.
int32_t tnVariable_Aggregate_Type(TnVariable* variable) {
  switch (V(variable)->Shape()) {
    case VariableShape::Array: return 1;
    case VariableShape::Structure: return 2;
    // Any shape other than array or structure answers 0, the same as a scalar.
    default: return 0;
  }
}

// The host passes the array last while the Variable call runs on the array, so arguments are
// reordered; the entry answers 1 whatever the insert did.
int32_t tnVariable_Insert_Array_Element(int32_t position, TnVariable* value, TnVariable* array) {
  V(array)->Insert_Array_Element(position, V(value));
  return 1;
}

int32_t tnVariable_Delete_Array_Elements(int32_t first, int32_t count, int32_t renumber, TnVariable* array) {
  V(array)->Delete_Array_Elements(first, count, renumber);
  return 1;
}

// Source comes first and target in the middle here, but the call runs on the target; like the
// other array edits it always answers 1.
int32_t tnVariable_Array_Merge(TnVariable* source, int32_t first, int32_t count, TnVariable* target, int32_t position,
                               int32_t copy) {
  V(target)->Array_Merge(V(source), first, count, position, copy);
  return 1;
}

int32_t tnVariable_Array_Copy(TnVariable* source, int32_t first, int32_t count, TnVariable* target, int32_t position,
                              int32_t copy) {
  V(target)->Array_Copy(V(source), first, count, position, copy);
  return 1;
}

int32_t tnVariable_Array_Min(TnVariable* array) { return V(array)->Array_Min(); }

int32_t tnVariable_Array_Next(TnVariable* array, int32_t index) { return V(array)->Array_Next(index); }

int32_t tnVariable_Array_Previous(TnVariable* array, int32_t index) { return V(array)->Array_Previous(index); }

// Empties the list through Clear; nothing is printed.
void tnVariableList_Dump(TnVariableList* list) { reinterpret_cast<VariableList*>(list)->Clear(); }

}  // extern "C"
#pragma GCC visibility pop
