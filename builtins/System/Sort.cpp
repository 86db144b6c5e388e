// Orderings decided by a script callback: the binary search of a sorted
// array and the stable bottom-up merge sort of an array's elements.
#include <algorithm>

#include "builtins/System/SystemLibrary.h"

namespace systemlib {

namespace {

// A script function called as name(a, b, data) that answers an integer.
class SortCallback {
public:
  SortCallback(TnProgram* program, TnVariable* callback, TnVariable* data)
      : program(program),
        name(tnVariable_Value(callback, &length)),
        data(data),
        arguments(tnVariableList_Allocate()),
        answer(tnVariable_Allocate("", 0, "", 0)) {}
  SortCallback(const SortCallback&) = delete;
  SortCallback& operator=(const SortCallback&) = delete;
  ~SortCallback() {
    tnVariableList_Free(arguments);
    tnVariable_Free(answer);
  }

  bool Named() const { return length > 0; }

  // sort_callback_compare: false when the script function did not run.
  bool Compare(TnVariable* a, TnVariable* b, int32_t* order) {
    tnVariableList_Dump(arguments);
    tnVariableList_Insert(arguments, a);
    tnVariableList_Insert(arguments, b);
    tnVariableList_Insert(arguments, data);
    if (!tnProgram_RunFunction(program, name, length, arguments, answer)) return false;
    *order = tnVariable_Value_Integer(answer);
    return true;
  }

private:
  TnProgram* program;
  int32_t length = 0;
  const char* name;
  TnVariable* data;
  TnVariableList* arguments;
  TnVariable* answer;
};

// Host memory for n element pointers.
TnVariable** work_array(TnProgram* program, int32_t n) {
  return static_cast<TnVariable**>(tnProgram_Allocate(program, int32_t(sizeof(TnVariable*)) * n));
}

// One pass of width w from R into D; false when a callback failed.
bool merge_pass(SortCallback& callback, TnVariable** R, TnVariable** D, int32_t n, int32_t w) {
  int32_t order = 0;
  for (int32_t l = 0; l < n; l += 2 * w) {
    int32_t m = l + w;
    if (m >= n) {
      std::copy(R + l, R + n, D + l);
      continue;
    }
    int32_t e = std::min(m + w, n);
    if (!callback.Compare(R[m], R[m - 1], &order)) return false;
    if (order >= 0) {  // the runs are in order already
      std::copy(R + l, R + e, D + l);
      continue;
    }
    if (!callback.Compare(R[l], R[e - 1], &order)) return false;
    if (order > 0) {  // the whole right run comes first
      std::copy(R + l, R + m, std::copy(R + m, R + e, D + l));
      continue;
    }
    int32_t i = l, j = m, k = l;
    while (i < m && j < e) {
      if (!callback.Compare(R[i], R[j], &order)) return false;
      D[k++] = order > 0 ? R[j++] : R[i++];
    }
    std::copy(R + j, R + e, std::copy(R + i, R + m, D + k));
  }
  return true;
}

// Sorts R (n entries) with D as room; the sorted order ends in *sorted.
bool merge_sort(SortCallback& callback, TnVariable** R, TnVariable** D, int32_t n, TnVariable*** sorted) {
  int32_t order = 0;
  for (int32_t j = 1; j < n; j += 2) {
    if (!callback.Compare(R[j], R[j - 1], &order)) return false;
    if (order < 0) std::swap(R[j], R[j - 1]);
  }
  for (int32_t w = 2; w < n; w *= 2) {
    if (!merge_pass(callback, R, D, n, w)) return false;
    std::swap(R, D);
  }
  *sorted = R;
  return true;
}

}  // namespace

// (key, &array, callback, &data): the index of the element that callback(key,
// element, data) finds equal, else 0.
TARN_BODY(array_binarysearch) {
  TnVariable* array = parameter(parameters, 1);
  SortCallback callback(program, parameter(parameters, 2), parameter(parameters, 3));
  TnVariable* element = tnVariable_Allocate("", 0, nullptr, 0);
  TnVariable* spare = tnVariable_Allocate("", 0, nullptr, 0);
  int32_t found = 0;
  if (tnVariable_Aggregate_Type(array) == Array) {
    int64_t lo = tnVariable_Array_Min(array), hi = tnVariable_Array_Max(array);
    while (lo <= hi) {
      int32_t mid = int32_t(lo + (hi - lo) / 2);
      TnVariable* target = tnVariable_Array_Element(mid, array, 0);
      tnVariable_Make_Reference(element, target ? target : spare);
      int32_t order = 0;
      if (!callback.Compare(parameter(parameters, 0), element, &order)) break;
      if (order == 0) {
        found = mid;
        break;
      }
      if (order > 0) lo = int64_t(mid) + 1;
      else hi = int64_t(mid) - 1;
    }
  }
  tnVariable_Free(element);
  tnVariable_Free(spare);
  return tnVariable_SetValue_Integer(result, found), 0;
}

}  // namespace systemlib

using namespace systemlib;

// (&aggregate, callback, &data): sorts the elements with callback(a, b, data)
// (negative: a first), stably, and stores them as elements 1..n; n, or 0 when a
// callback failed and the array is left as it was.
TARN_EXPORT TARN_BODY(bi_tarn_array_sort) {
  TnVariable* aggregate = parameter(parameters, 0);
  int32_t n = count_of(aggregate);
  if (n == 0) return tnVariable_SetValue_Integer(result, 0), 0;
  TnVariableList* list = tnVariableList_Allocate();
  tnVariable_Aggregate_List(aggregate, list);
  TnVariable** R = work_array(program, n);
  TnVariable** D = work_array(program, n);
  int32_t listed = 0;
  for (TnVariable* element = tnVariableList_First(list); element && listed < n; element = tnVariableList_Next(list))
    R[listed++] = element;
  TnVariable** sorted = R;
  bool ok = true;
  if (n >= 2) {
    SortCallback callback(program, parameter(parameters, 1), parameter(parameters, 2));
    ok = callback.Named() && merge_sort(callback, R, D, n, &sorted);
  }
  if (ok) {
    tnVariable_SetValue_Integer(aggregate, 0);
    for (int32_t i = 0; i < n; i++) tnVariable_Set_Array_Element(i + 1, sorted[i], aggregate);
  }
  tnProgram_Free(program, R);
  tnProgram_Free(program, D);
  tnVariableList_Free(list);
  return tnVariable_SetValue_Integer(result, ok ? n : 0), 0;
}
