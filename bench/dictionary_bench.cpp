// Pools a million short texts of the kinds a large program holds (names,
// numbers, page text, messages) and packs them: the work of one compiled
// file. Goal: well under a second for Add plus Compact.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "framework/Dictionary.h"

namespace {

const char* const words[] = {"customer", "order", "item", "price", "total", "name", "address", "city",
                             "row", "count", "index", "page", "user", "session", "table", "value",
                             "list", "date", "time", "status", "cart", "product", "account", "email"};

std::string word(std::mt19937& random) { return words[random() % std::size(words)]; }

std::vector<std::string> make_texts(size_t count) {
  std::mt19937 random(1);
  std::vector<std::string> names, pages, messages;
  for (int i = 0; i < 3000; ++i) names.push_back(word(random) + "_" + word(random) + std::to_string(random() % 10));
  for (int i = 0; i < 10000; ++i) {
    std::string page = "<tr><td class=\"" + word(random) + "\">";
    for (int n = int(random() % 6); n >= 0; --n) page += word(random) + ' ';
    pages.push_back(page + "</td></tr>\r\n");
  }
  for (int i = 0; i < 2000; ++i) messages.push_back("Unable to update " + word(random) + ": " + word(random));
  std::vector<std::string> texts;
  texts.reserve(count);
  while (texts.size() < count) {
    switch (random() % 10) {
      case 0: case 1: case 2: case 3: texts.push_back(names[random() % names.size()]); break;
      // Mostly small constants, some large ones.
      case 4: case 5: texts.push_back(std::to_string(random() % (random() % 4 ? 1000 : 100000))); break;
      case 6: case 7: case 8: texts.push_back(pages[random() % pages.size()]); break;
      default: texts.push_back(messages[random() % messages.size()]); break;
    }
  }
  return texts;
}

void PoolAndCompact(benchmark::State& state) {
  std::vector<std::string> texts = make_texts(1000000);
  for (auto _ : state) {
    Dictionary pool;
    for (const std::string& text : texts) pool.Add(text.data(), int32_t(text.size()));
    pool.Compact();
    benchmark::DoNotOptimize(pool.current->used);
    state.counters["bytes"] = pool.current->used;
  }
}
BENCHMARK(PoolAndCompact)->Unit(benchmark::kMillisecond);

}  // namespace
