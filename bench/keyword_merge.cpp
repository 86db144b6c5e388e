// Keyword merging of TNBString over real text, through the test host: merges
// the lines of the given files with weights 0 to 4 in turn into the program's
// merge table, writes the results (one line per stem: stem, weight, subkey
// count, then each subkey as word:weight) to standard output, and reports on
// standard error what the merge cost: processor time, the heap the merge
// table holds, and the peak resident size. Running it with two builds of the
// library and comparing the outputs shows whether they merge alike.
//
// usage: keyword_merge LIBRARY FILE...
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "framework/Variable.h"
#include "tests/host/TestHost.h"

namespace {

double processor_seconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string text_of(Variable* variable) {
  const String& text = variable->Value();
  return std::string(text.CStr(), size_t(text.length));
}

Variable* member(Variable* structure, const char* name) {
  return structure->Element(AggregateIndex(name, int32_t(std::strlen(name))), 0);
}

// Writes keywords[1..n] as result lines; the number of subkeys written.
int64_t write_results(Variable* keywords, std::ostream& out) {
  int64_t subkeys = 0;
  for (int32_t i = 1; i <= keywords->Array_Max(); i++) {
    Variable* entry = keywords->Element(AggregateIndex(i), 0);
    out << text_of(member(entry, "stemmed")) << ' ' << text_of(member(entry, "weight")) << ' '
        << text_of(member(entry, "subkey_count"));
    if (Variable* list = member(entry, "subkeys")) {
      for (int32_t j = 1; j <= list->Array_Max(); j++, subkeys++) {
        Variable* sub = list->Element(AggregateIndex(j), 0);
        out << ' ' << text_of(member(sub, "keyword")) << ':' << text_of(member(sub, "weight"));
      }
    }
    out << '\n';
  }
  return subkeys;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: keyword_merge LIBRARY FILE...\n");
    return 2;
  }
  testhost::Program program;
  if (!program.Load(argv[1])) {
    std::fprintf(stderr, "keyword_merge: %s\n", program.Error().c_str());
    return 1;
  }
  std::string text;
  for (int i = 2; i < argc; i++) {
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "keyword_merge: cannot read %s\n", argv[i]);
      return 1;
    }
    text.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  testhost::Arguments none;
  program.Call("keyword_extract_merge_init", none);
  size_t heap_before = mallinfo2().uordblks;
  double start = processor_seconds();
  int32_t weight = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    testhost::Arguments arguments;
    arguments.Text(std::string_view(text).substr(at, end - at)).Integer(weight);
    program.Call("keyword_extract_merge", arguments);
    weight = (weight + 1) % 5;
    at = end + 1;
  }
  double merged = processor_seconds();
  size_t heap_held = mallinfo2().uordblks - heap_before;
  long merged_peak = peak_kib();

  auto* keywords = new Variable("k", 1);
  testhost::Arguments arguments;
  arguments.Add(keywords);
  int32_t stems = program.Call("keyword_extract_merge_results", arguments)->Value_Integer();
  double reported = processor_seconds();
  std::ostringstream out;
  int64_t subkeys = write_results(keywords, out);
  keywords->Release();
  std::cout << stems << " stems\n" << out.str();

  std::fprintf(stderr,
               "%zu bytes, %d stems, %lld subkeys: merge %.3f s, results %.3f s, table %zu bytes (%.0f per stem), "
               "peak %ld KiB after merging, %ld KiB with the results\n",
               text.size(), stems, static_cast<long long>(subkeys), merged - start, reported - merged, heap_held,
               stems ? double(heap_held) / stems : 0.0, merged_peak, peak_kib());
  return 0;
}
