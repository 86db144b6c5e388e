// Pools a million short texts of the kinds a large program holds (names,
// numbers, page text, messages) and packs them: the work of one compiled
// file. Goal: well under a second for Add plus Compact. Also packs a pool
// shaped like a page source's, whose texts are mostly long and unique: goal,
// time per pool byte the same at every size (packing linear in the pool).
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

// The texts of a page source: chunks of HTML of 16 to 511 bytes, almost all
// unique, between names and short strings that recur.
std::vector<std::string> page_texts(size_t bytes) {
  static const char* const tags[] = {"<tr><td class=\"", "<p>", "</p>\r\n", "<div id=\"", "\">", "<a href=\"/",
                                     "</td></tr>\r\n", "<h2>", "</h2>", "<input name=\"", "<li>", "</li>"};
  std::mt19937 random(2);
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) names.push_back(word(random) + "_" + word(random) + std::to_string(random() % 100));
  std::vector<std::string> texts;
  for (size_t total = 0; total < bytes;) {
    if (random() % 10 < 3) {
      texts.push_back(names[random() % names.size()]);
    } else {
      std::string page;
      for (size_t length = 16 + random() % 496; page.size() < length;)
        page += random() % 3 ? word(random) + ' ' : std::string(tags[random() % std::size(tags)]);
      page += std::to_string(random() % 1000000);
      texts.push_back(page);
    }
    total += texts.back().size();
  }
  return texts;
}

void CompactPagePool(benchmark::State& state) {
  std::vector<std::string> texts = page_texts(size_t(state.range(0)));
  int64_t packed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Dictionary pool;
    for (const std::string& text : texts) pool.Add(text.data(), int32_t(text.size()));
    state.ResumeTiming();
    pool.Compact();
    benchmark::DoNotOptimize(pool.current->used);
    packed = pool.current->used;
  }
  state.counters["bytes"] = double(packed);
  state.SetBytesProcessed(int64_t(state.iterations()) * packed);
}
BENCHMARK(CompactPagePool)->Arg(1 << 20)->Arg(8 << 20)->Arg(32 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
