#include <benchmark/benchmark.h>

#include <string>

#include "framework/String.h"

namespace {

// Appending words, as messages and paths are built. Goal: the time per byte
// stays flat from short texts to long ones (no copy of the whole text at
// every 24-byte step).
void BM_StringAppend(benchmark::State& state) {
  for (auto _ : state) {
    String s;
    for (int64_t i = 0; i < state.range(0); ++i) s.Append("word ", 5);
    benchmark::DoNotOptimize(s.data);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 5);
}
BENCHMARK(BM_StringAppend)->Arg(4)->Arg(64)->Arg(1024)->Arg(65536);

void BM_StringAppendChar(benchmark::State& state) {
  for (auto _ : state) {
    String s;
    for (int64_t i = 0; i < state.range(0); ++i) s.AppendChar('x');
    benchmark::DoNotOptimize(s.data);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringAppendChar)->Arg(16)->Arg(256);

void BM_StringConcatenate(benchmark::State& state) {
  String dir("/usr/local/share"), name("script.tns");
  for (auto _ : state) {
    String path = dir + "/" + name;
    benchmark::DoNotOptimize(path.data);
  }
}
BENCHMARK(BM_StringConcatenate);

using Search = int32_t (*)(const char*, int32_t, const char*, int32_t);

// A closing tag searched for at the end of a long page, as the tokenizer does.
template <Search search>
void BM_Search(benchmark::State& state) {
  std::string text(size_t(state.range(0)), 'a');
  for (size_t i = 0; i < text.size(); i += 7) text[i] = ' ';
  text += "</TNSCRIPT>";
  for (auto _ : state)
    benchmark::DoNotOptimize(search("</tnscript>", 11, text.data(), int32_t(text.size())));
  state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK_TEMPLATE(BM_Search, search_naive_nocase)->Arg(4096);
BENCHMARK_TEMPLATE(BM_Search, search_boyer_moore_nocase)->Arg(4096);
BENCHMARK_TEMPLATE(BM_Search, search_rabin_karp_nocase)->Arg(4096);
BENCHMARK_TEMPLATE(BM_Search, search_naive)->Arg(4096);

}  // namespace
