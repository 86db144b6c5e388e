// Array and structure handling: counts and walks, ranges cleared, deleted,
// merged and copied, elements inserted, popped and shifted, member names and
// existence tests. The engine does the work; these bodies pass it on.
#include "builtins/System/SystemLibrary.h"

namespace systemlib {

namespace {

// Reads parameter i through tnVariable_Value_Integer; no range is checked here.
int32_t integer(TnVariableHash* parameters, int32_t i) { return tnVariable_Value_Integer(parameter(parameters, i)); }

// Through count_of, so a target that is not an array reports 0.
void set_count(TnVariable* result, TnVariable* array) { tnVariable_SetValue_Integer(result, count_of(array)); }

// (&array, start, count) with the renumber flag.
void delete_range(TnVariableHash* parameters, TnVariable* result, int32_t renumber) {
  TnVariable* array = parameter(parameters, 0);
  tnVariable_Delete_Array_Elements(integer(parameters, 1), integer(parameters, 2), renumber, array);
  set_count(result, array);
}

// (&source, sstart, scount, &dest, dpos) through a host range operation.
using RangeOperation = int32_t (*)(TnVariable*, int32_t, int32_t, TnVariable*, int32_t, int32_t);
// The copy flag is 1 for array_merge and array_copy and 0 for their _ref forms. The answer is the
// destination's count after the operation, not a value from the operation itself.
void move_range(TnVariableHash* parameters, TnVariable* result, RangeOperation operation, int32_t copy) {
  TnVariable* dest = parameter(parameters, 3);
  operation(parameter(parameters, 0), integer(parameters, 1), integer(parameters, 2), dest, integer(parameters, 4),
            copy);
  set_count(result, dest);
}

// The index the pop and shift bodies take from a non-empty array.
int32_t end_index(TnVariable* array, bool highest) {
  return highest ? tnVariable_Array_Max(array) : tnVariable_Array_Min(array);
}

// Pop and shift: the value of the end element, which then leaves the array.
void take_value(TnVariableHash* parameters, TnVariable* result, bool highest) {
  TnVariable* array = parameter(parameters, 0);
  if (count_of(array) == 0) return;
  int32_t index = end_index(array, highest);
  tnVariable_SetValue_Variable(result, tnVariable_Array_Element(index, array, 0));
  tnVariable_Delete_Array_Elements(index, 1, highest ? 0 : 1, array);
}

// Pop and shift by reference: element stands for the end element from now on.
void take_reference(TnVariableHash* parameters, TnVariable* result, bool highest) {
  TnVariable* array = parameter(parameters, 0);
  if (count_of(array) > 0) {
    int32_t index = end_index(array, highest);
    tnVariable_Make_Reference(tnVariable_NextIdentity(parameter(parameters, 1)),
                              tnVariable_Array_Element(index, array, 0));
    tnVariable_Delete_Array_Elements(index, 1, highest ? 0 : 1, array);
  }
  set_count(result, array);
}

}  // namespace

// Any aggregate type other than Array, whether a structure or a scalar, counts as 0 elements.
int32_t count_of(TnVariable* array) {
  return tnVariable_Aggregate_Type(array) == Array ? tnVariable_ElementsUsed(array) : 0;
}

TARN_BODY(array_clear) { return delete_range(parameters, result, 0), 0; }
TARN_BODY(array_delete) { return delete_range(parameters, result, 1), 0; }
TARN_BODY(array_merge) { return move_range(parameters, result, tnVariable_Array_Merge, 1), 0; }
TARN_BODY(array_merge_ref) { return move_range(parameters, result, tnVariable_Array_Merge, 0), 0; }
TARN_BODY(array_copy) { return move_range(parameters, result, tnVariable_Array_Copy, 1), 0; }
TARN_BODY(array_copy_ref) { return move_range(parameters, result, tnVariable_Array_Copy, 0), 0; }

// The array keeps its own reference to the copy.
TARN_BODY(array_insert) {
  TnVariable* array = parameter(parameters, 0);
  TnVariable* copy = tnVariable_Allocate_Copy(parameter(parameters, 1));
  tnVariable_Insert_Array_Element(integer(parameters, 2), copy, array);
  tnVariable_Free(copy);
  return set_count(result, array), 0;
}

TARN_BODY(array_insert_ref) {
  TnVariable* array = parameter(parameters, 0);
  // Inserts the parameter's real identity rather than a copy, so the new element is tied to the
  // caller's variable.
  tnVariable_Insert_Array_Element(integer(parameters, 2), tnVariable_RealIdentity(parameter(parameters, 1)), array);
  return set_count(result, array), 0;
}

TARN_BODY(array_pop) { return take_value(parameters, result, true), 0; }
TARN_BODY(array_shift) { return take_value(parameters, result, false), 0; }
TARN_BODY(array_pop_ref) { return take_reference(parameters, result, true), 0; }
TARN_BODY(array_shift_ref) { return take_reference(parameters, result, false), 0; }

}  // namespace systemlib

using namespace systemlib;

TARN_EXPORT TARN_BODY(bi_tarn_array_elements) {
  // Unlike count_of, this does not check the aggregate type first, so the answer for a non-array
  // is tnVariable_ElementsUsed's own.
  return tnVariable_SetValue_Integer(result, tnVariable_ElementsUsed(parameter(parameters, 0))), 0;
}

TARN_EXPORT TARN_BODY(bi_tarn_array_min) {
  return tnVariable_SetValue_Integer(result, tnVariable_Array_Min(parameter(parameters, 0))), 0;
}

TARN_EXPORT TARN_BODY(bi_tarn_array_max) {
  return tnVariable_SetValue_Integer(result, tnVariable_Array_Max(parameter(parameters, 0))), 0;
}

// An array's next index, or one past its highest; -1 for a structure, 0 for a scalar.
TARN_EXPORT TARN_BODY(bi_tarn_array_next) {
  TnVariable* aggregate = parameter(parameters, 0);
  int32_t next = 0;
  switch (tnVariable_Aggregate_Type(aggregate)) {
    case Array:
      next = tnVariable_Array_Next(aggregate, tnVariable_Value_Integer(parameter(parameters, 1)));
      if (next == 0) next = int32_t(uint32_t(tnVariable_Array_Max(aggregate)) + 1);
      break;
    case Structure: next = -1; break;
    default: break;
  }
  return tnVariable_SetValue_Integer(result, next), 0;
}

TARN_EXPORT TARN_BODY(bi_tarn_array_previous) {
  TnVariable* aggregate = parameter(parameters, 0);
  int32_t index = tnVariable_Value_Integer(parameter(parameters, 1));
  return tnVariable_SetValue_Integer(result, tnVariable_Array_Previous(aggregate, index)), 0;
}

// Renumbers an array 1..n in index order; n.
TARN_EXPORT TARN_BODY(bi_tarn_array_collapse) {
  TnVariable* aggregate = parameter(parameters, 0);
  if (tnVariable_Aggregate_Type(aggregate) != Array) return tnVariable_SetValue_Integer(result, 0), 0;
  TnVariableList* list = tnVariableList_Allocate();
  tnVariable_Aggregate_List(aggregate, list);
  TnVariable* renumbered = tnVariable_Allocate("aggregate", 9, nullptr, 0);
  int32_t n = 0;
  for (TnVariable* element = tnVariableList_First(list); element; element = tnVariableList_Next(list))
    tnVariable_Set_Array_Element(++n, element, renumbered);
  tnVariable_SetValue_Variable(aggregate, renumbered);
  tnVariableList_Free(list);
  // The temporary array is freed only after its value has been set into the aggregate.
  tnVariable_Free(renumbered);
  return tnVariable_SetValue_Integer(result, n), 0;
}

// members[1..n] = the member names of a structure; n.
TARN_EXPORT TARN_BODY(bi_tarn_struct_members) {
  TnVariable* aggregate = parameter(parameters, 0);
  TnVariable* members = parameter(parameters, 1);
  int32_t n = 0;
  if (tnVariable_Aggregate_Type(aggregate) == Structure) {
    TnVariableList* list = tnVariableList_Allocate();
    tnVariable_Aggregate_List(aggregate, list);
    for (TnVariable* member = tnVariableList_First(list); member; member = tnVariableList_Next(list)) {
      int32_t length = 0;
      const char* name = tnVariable_Name(member, &length);
      // A variable with an empty name whose value is the member name, following the
      // name-then-value argument order used for "aggregate" in collapse.
      TnVariable* text = tnVariable_Allocate("", 0, name, length);
      tnVariable_Set_Array_Element(++n, text, members);
      tnVariable_Free(text);
    }
    tnVariableList_Free(list);
  }
  return tnVariable_SetValue_Integer(result, n), 0;
}

TARN_EXPORT TARN_BODY(bi_tarn_element_exists) {
  int32_t index = tnVariable_Value_Integer(parameter(parameters, 1));
  // An index of 0 or less answers 0 without any lookup.
  bool exists = index > 0 && tnVariable_Array_Element(index, parameter(parameters, 0), 0);
  return tnVariable_SetValue_Integer(result, exists ? 1 : 0), 0;
}

TARN_EXPORT TARN_BODY(bi_tarn_member_exists) {
  int32_t length = 0;
  const char* member = tnVariable_Value(parameter(parameters, 1), &length);
  // An empty member name answers 0 without any lookup.
  bool exists = length > 0 && tnVariable_Struct_Member(member, length, parameter(parameters, 0), 0);
  return tnVariable_SetValue_Integer(result, exists ? 1 : 0), 0;
}
