// Arrays as scripts use them: filled in order, walked, joined, copied.
// Goal: every operation stays linear in the elements it touches: a
// 100,000-element array joins in under 10 ms and fills, walks and copies in
// under 2 microseconds per element; renumbering after a front insertion is
// one pass over the keys.
#include <benchmark/benchmark.h>

#include <string>

#include "framework/Variable.h"

namespace {

Variable* FilledArray(int64_t size) {
  auto* array = new Variable();
  for (int32_t i = 1; i <= size; ++i) {
    std::string text = std::to_string(i);
    array->Element(AggregateIndex(i), 1)->SetValue(text.data(), int(text.size()));
  }
  return array;
}

void BM_FillInOrder(benchmark::State& state) {
  for (auto _ : state) FilledArray(state.range(0))->Release();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillInOrder)->Arg(1000)->Arg(100000);

void BM_WalkWithNext(benchmark::State& state) {
  Variable* array = FilledArray(state.range(0));
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i = array->Array_Min(); i > 0; i = array->Array_Next(i)) sum += array->Element(AggregateIndex(i), 0)->Value_Integer();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  array->Release();
}
BENCHMARK(BM_WalkWithNext)->Arg(1000)->Arg(100000);

void BM_JoinedText(benchmark::State& state) {
  Variable* array = FilledArray(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(array->Value().length);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  array->Release();
}
BENCHMARK(BM_JoinedText)->Arg(1000)->Arg(100000);

void BM_DeepCopy(benchmark::State& state) {
  Variable* array = FilledArray(state.range(0));
  for (auto _ : state) {
    Variable copy(*array);
    benchmark::DoNotOptimize(copy.ElementsUsed());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  array->Release();
}
BENCHMARK(BM_DeepCopy)->Arg(1000)->Arg(100000);

// Renumbering moves keys in place: one pass over the elements above the position.
void BM_InsertAtFront(benchmark::State& state) {
  Variable* array = FilledArray(state.range(0));
  Variable* value = new Variable("", 0, "x", 1);
  for (auto _ : state) {
    array->Insert_Array_Element(1, value);
    array->DeleteElement(AggregateIndex(1), 1);
  }
  value->Release();
  array->Release();
}
BENCHMARK(BM_InsertAtFront)->Arg(1000)->Arg(100000);

}  // namespace
