#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "framework/HashTable.h"
#include "framework/String.h"

namespace {

std::vector<String> Keys(int64_t n) {
  std::vector<String> keys;
  keys.reserve(n);
  for (int64_t i = 0; i < n; ++i) keys.emplace_back(("Variable_" + std::to_string(i * 7919)).c_str());
  return keys;
}

// Tables of the usual 4096 buckets: chains lengthen with n.
void BM_HashTableInsert(benchmark::State& state) {
  std::vector<String> keys = Keys(state.range(0));
  for (auto _ : state) {
    HashTable<String> table(false, true);
    for (String& key : keys) table.Insert(&key);
    benchmark::DoNotOptimize(table.First());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashTableInsert)->RangeMultiplier(8)->Range(512, 32768);

// With enough buckets for short chains, filling a table from its initial 512
// slots costs linear time: items/s stays flat as n grows.
void BM_HashTableGrow(benchmark::State& state) {
  std::vector<String> keys = Keys(state.range(0));
  for (auto _ : state) {
    HashTable<String> table(false, true, 20, 512);
    for (String& key : keys) table.Insert(&key);
    benchmark::DoNotOptimize(table.First());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashTableGrow)->RangeMultiplier(10)->Range(10000, 1000000);

void BM_HashTableFind(benchmark::State& state) {
  std::vector<String> keys = Keys(state.range(0));
  HashTable<String> table(false, true);
  for (String& key : keys) table.Insert(&key);
  for (auto _ : state)
    for (String& key : keys) benchmark::DoNotOptimize(table.Find(key.data, key.length));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashTableFind)->RangeMultiplier(8)->Range(512, 32768);

}  // namespace
