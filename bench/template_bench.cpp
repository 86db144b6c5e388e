// TNBTemplate compiling a large generated template through the test host,
// beside tnc compiling a Tarn Script page of the same size and shape.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/Variable.h"
#include "tests/host/TestHost.h"

namespace {

// Page text with the odd template construct, about bytes long; page selects
// the Tarn Script spelling of the same constructs.
std::string generate(size_t bytes, bool page) {
  // Blocks are appended until the text reaches bytes, so it ends up to one block longer than
  // asked. n numbers the blocks and also varies the if condition from 0 to 6.
  std::string out;
  for (int n = 0; out.size() < bytes; n++) {
    out += "<div class=\"row\"><h2>Section heading number " + std::to_string(n) + "</h2>\n"
           "<p>Plain paragraph text that a page template carries through unchanged, with a "
           "<a href=\"/page?id=" + std::to_string(n) + "\">link</a> and some more words.</p>\n";
    // Both spellings carry an if with an else, a foreach over products and an evaluated title, so
    // the two benchmarks compile the same structure.
    if (page) {
      out += "<TnIF EXPR=\"{l.count gt " + std::to_string(n % 7) + "}\"><b>many</b><TnELSE>few</TnIF>\n"
             "<TnFOREACH ITERATOR=\"l.p\" ARRAY=\"l.products\" FIRST=\"1\" LAST=\"{l.n}\" NEXT=\"{l.i + 1}\">"
             "<TnEVAL EXPR=\"{l.p:name}\"></TnFOREACH>\n<TnEVAL EXPR=\"{l.title}\">\n";
    } else {
      out += "<tnt:if expr=\"count gt " + std::to_string(n % 7) + "\"><b>many</b><tnt:else>few</tnt:if>\n"
             "<tnt:foreach iterator=\"p\" array=\"products\">&tnt:p:name;</tnt:foreach>\n&tnte:title;\n";
    }
    out += "</div>\n";
  }
  return out;
}

void BM_TemplateCompile(benchmark::State& state) {
  testhost::Program program;
  // Without the library under TARN_LIB_DIR the benchmark is skipped with a message rather than
  // run.
  if (!program.Load(std::string(TARN_LIB_DIR) + "/TNBTemplate.so")) {
    state.SkipWithError("TNBTemplate.so not built");
    return;
  }
  // range(0) is in MiB: Arg(8) asks for 8 << 20 = 8388608 bytes.
  std::string source = generate(size_t(state.range(0)) << 20, false);
  for (auto _ : state) {
    // Fresh variables every iteration, released at its end, so no compiled items carry over
    // between runs.
    auto* text = new Variable("s", 1, source.data(), int32_t(source.size()));
    auto* items = new Variable("i", 1);
    auto* errors = new Variable("e", 1);
    testhost::Arguments arguments;
    // Arguments in order: the text "bench", the source, the item list, the text "bench.tnc" and
    // the errors variable.
    arguments.Text("bench").Add(text).Add(items).Text("bench.tnc").Add(errors);
    Variable* result = program.Call("tarn_template_compile_itemlist", arguments);
    // Any result but 1 stops the benchmark, with the errors variable's text as its message.
    if (result->Value_Integer() != 1) state.SkipWithError(errors->Value().CStr());
    for (Variable* v : {text, items, errors}) v->Release();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_TemplateCompile)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Blocks or groups nested depth deep: the template, and whether the nesting
// lies in one expression.
struct Nesting {
  const char* name;
  const char* open;
  const char* inner;
  const char* close;
};
// Indexed by range(0) of BM_TemplateNested, so the order here must match the 0 to 4 in its
// ArgsProduct.
const Nesting nestings[] = {
    {"if", "<tnt:if expr='a'>", "x", "</tnt:if>"},
    {"while", "<tnt:while expr='a'>", "x", "</tnt:while>"},
    {"foreach", "<tnt:foreach iterator='i' array='a'>", "&tnt:i;", "</tnt:foreach>"},
    {"item", "<tnt:item name='a'>", "x", "</tnt:item>"},
    {"group", "(", "1", ")"},
};

// For if at depth 2 this gives <tnt:if expr='a'><tnt:if expr='a'>x</tnt:if></tnt:if>; for group at
// depth 2, <tnt:eval expr='((1))'/>.
std::string nested(const Nesting& nesting, int64_t depth) {
  bool expression = std::string(nesting.name) == "group";
  std::string out = expression ? "<tnt:eval expr='" : "";
  for (int64_t i = 0; i < depth; i++) out += nesting.open;
  out += nesting.inner;
  for (int64_t i = 0; i < depth; i++) out += nesting.close;
  if (expression) out += "'/>";
  return out;
}

// range(0): the nesting, range(1): its depth, range(2): 1 compile, 0 dump.
// Items are nesting levels, so items per second compare the depths.
void BM_TemplateNested(benchmark::State& state) {
  testhost::Program program;
  if (!program.Load(std::string(TARN_LIB_DIR) + "/TNBTemplate.so")) {
    state.SkipWithError("TNBTemplate.so not built");
    return;
  }
  const Nesting& nesting = nestings[state.range(0)];
  std::string source = nested(nesting, state.range(1));
  bool compile = state.range(2) != 0;
  state.SetLabel(std::string(nesting.name) + (compile ? " compile" : " dump"));
  for (auto _ : state) {
    auto* text = new Variable("s", 1, source.data(), int32_t(source.size()));
    auto* items = new Variable("i", 1);
    auto* errors = new Variable("e", 1);
    testhost::Arguments arguments;
    // Compiling takes the same five arguments as BM_TemplateCompile; the dump call takes only the
    // source and the errors variable.
    if (compile) arguments.Text("bench").Add(text).Add(items).Text("bench.tnc").Add(errors);
    else arguments.Add(text).Add(errors);
    Variable* result = program.Call(compile ? "tarn_template_compile_itemlist" : "tarn_template_compile_dump", arguments);
    if (result->Value_Integer() != 1) state.SkipWithError(errors->Value().CStr());
    // Whatever the call wrote to the program's output is dropped each iteration, so it does not
    // pile up over the run.
    program.output.clear();
    for (Variable* v : {text, items, errors}) v->Release();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(1));
}
// Every combination runs: 5 nestings times 3 depths times 2 modes, 30 benchmarks in all.
BENCHMARK(BM_TemplateNested)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1000, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_TncPage(benchmark::State& state) {
  // The process id in the directory name keeps concurrent runs from sharing files.
  std::filesystem::path directory = std::filesystem::temp_directory_path() / ("template_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);
  std::string source = generate(size_t(state.range(0)) << 20, true);
  std::ofstream(directory / "page.tn") << source;
  std::string command = std::string(TARN_BIN_DIR) + "/tnc -o " + (directory / "page.tnc").string() + " " +
                        (directory / "page.tn").string() + " > /dev/null";
  // Each iteration starts tnc as a separate process, so the time includes process start-up. Real
  // time is used because the work is done in the child, not in this process.
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("tnc failed");
  // Removed after the loop, once every run of tnc is done.
  std::filesystem::remove_all(directory);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_TncPage)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
