// Keyword extraction of TNBString on a 10 MB English text, beside a
// tokenize-and-count pass with no stemming (tr | sort | uniq -c) on the same text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "framework/Variable.h"
#include "tests/host/TestHost.h"

namespace {

// Sentences of dictionary words with punctuation and the odd HTML tag.
const std::string& english_text() {
  static std::string text = [] {
    std::vector<std::string> words;
    std::ifstream list("/usr/share/dict/words");
    for (std::string w; std::getline(list, w);) words.push_back(w);
    if (words.empty()) words = {"the", "quick", "brown", "fox", "jumps"};
    std::mt19937 random(42);
    // Common words recur, as in real prose: draw from a skewed distribution.
    std::geometric_distribution<size_t> rank(0.0005);
    std::string out;
    out.reserve(10u << 20);
    while (out.size() < (10u << 20)) {
      for (int n = 8 + int(random() % 12); n > 0; n--) {
        out += words[rank(random) % words.size()];
        out += n == 1 ? ". " : random() % 9 == 0 ? ", " : " ";
      }
      if (random() % 7 == 0) out += "<a href=\"/page?id=1\">";
      if (random() % 5 == 0) out += "\n<p>";
    }
    return out;
  }();
  return text;
}

void BM_KeywordExtract(benchmark::State& state) {
  testhost::Program program;
  if (!program.Load(std::string(TARN_LIB_DIR) + "/TNBString.so")) {
    state.SkipWithError("TNBString.so not built");
    return;
  }
  const std::string& text = english_text();
  for (auto _ : state) {
    auto* keywords = new Variable("k", 1);
    testhost::Arguments arguments;
    arguments.Text(text).Add(keywords);
    benchmark::DoNotOptimize(program.Call("keyword_extract", arguments));
    state.counters["stems"] = keywords->Array_Max();
    keywords->Release();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_KeywordExtract)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrSortUniq(benchmark::State& state) {
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("keyword_bench_" + std::to_string(getpid()));
  std::ofstream(path, std::ios::binary) << english_text();
  std::string command = "tr -cs A-Za-z '\\n' < " + path.string() + " | sort | uniq -c > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("pipeline failed");
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(english_text().size()));
}
BENCHMARK(BM_TrSortUniq)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
