// Throughput of code generation and the assembly-text writer: a page of
// markup, page text and brace expressions compiled into collected text.
// Goal: well above 10 MB of source per second, so that code generation
// never dominates a build.
#include <benchmark/benchmark.h>

#include <string>

#include "compiler/CompilerOutput.h"
#include "compiler/FileCompilerParser.h"
#include "compiler/Tokenizer.h"

using namespace compiler;

namespace {

std::string page(int repeats) {
  const std::string piece =
      "<tr class=\"{g.style $ '-row'}\"><td width=\"{(g.width + 2) * 3}\">Name:</td>\n"
      "  <td title=\"{g.people[g.i]:name $ ' (' $ g.people[g.i]:age $ ')'}\">\n"
      "    Some page text with &amp; entities and <b>bold</b> words.\n"
      "  </td><td data-x=\"{g.a lt 3 or g.b ge 4 and not g.c}\"></td>\n"
      "</tr>\n";
  std::string text;
  for (int i = 0; i < repeats; i++) text += piece;
  return text;
}

// Stands in for the output file: buffered like it, the bytes only counted.
class CountingOutput : public CompilerOutput {
public:
  CountingOutput() : CompilerOutput(1024) {}
  int32_t RawWrite(const char*, int32_t length) override {
    written += length;
    return length;
  }
  int64_t written = 0;
};

void BM_GenerateAssembly(benchmark::State& state) {
  std::string text = page(int(state.range(0)));
  const CompileSettings settings;
  for (auto _ : state) {
    CountingOutput output;
    Tokenizer tokenizer(text.data(), int32_t(text.size()), 0);
    FileCompilerParser parser(&tokenizer, settings, nullptr, 0, &output);
    parser.SetLastFile();
    benchmark::DoNotOptimize(parser.Parse());
    parser.CurrentOutput()->Flush();
    benchmark::DoNotOptimize(output.written);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_GenerateAssembly)->Arg(2000);

}  // namespace
