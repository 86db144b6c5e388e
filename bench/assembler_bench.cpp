// Assembling a large generated assembly text: reading, resolution of labels
// and forward calls, and writing the compiled program file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "assembler/AssemblerParser.h"
#include "assembler/Win32AssemblerApplication.h"
#include "framework/File.h"

using namespace assembler;

namespace {

// A program shaped like compiler output: globals and strings at the top,
// then functions with parameters, locals, loops and calls to functions
// defined later, and a localized text per function in two languages.
std::string generate(int functions) {
  // s_0 is defined first so that sourcefile can refer to it.
  std::string text = "\n.string\ts_0\t\"bench.src\"\n";
  // Globals l_0 to l_199; pushg uses f % 200, so it always names one of them.
  for (int g = 0; g < 200; ++g)
    text += ".global\tl_" + std::to_string(g) + "\t\"global_" + std::to_string(g) + "\"\n";
  text += "\tsourcefile\ts_0\n";
  // Every function is called before it is defined, so all these calls resolve only in
  // FinalResolution.
  for (int f = 0; f < functions; ++f) text += "\tcall\tfn_" + std::to_string(f) + "\n";
  // Shared across functions, so every L_start_, L_end_ and s_ name is unique in the program.
  int label = 1, constant = 1;
  for (int f = 0; f < functions; ++f) {
    std::string n = std::to_string(f);
    text += "\n.function fn_" + n + "\tcompresswhitespace\n";
    text += ".parameter\tl_0\t\"a\"\n.parameter\tl_1\t\"b\"\treference\n";
    for (int l = 2; l < 8; ++l) text += ".local\tl_" + std::to_string(l) + "\t\"v" + std::to_string(l) + "\"\n";
    for (int block = 0; block < 4; ++block, ++label) {
      std::string b = std::to_string(label), s = std::to_string(constant++);
      text += ".string\ts_" + s + "\t\"text \\22" + n + "\\22 of block " + b + "\"\n";
      // Each block makes a loop: jmp_eq is a forward label reference and jmp is a backward one.
      text += "L_start_" + b + ":\n\tlineno\t" + std::to_string(block + 10) + "\n\tpushl\tl_" +
              std::to_string(2 + block) + "\n\tpushi\t" + std::to_string(block * 7) + "\n\tlt\n\tjmp_eq\tL_end_" +
              b + "\n\tpushc\ts_" + s + "\n\tout\n\tpushf\t2.5\n\tpushg\tl_" + std::to_string(f % 200) +
              "\n\tadd\n\tpopl\tl_" + std::to_string(3 + block) + "\n\tincg\tl_" + std::to_string(block) +
              ", 1\n\tjmp\tL_start_" + b + "\nL_end_" + b + ":\n";
    }
    // Each function calls the next one, which is a forward call; the last function calls nothing.
    if (f + 1 < functions) text += "\tcall\tfn_" + std::to_string(f + 1) + "\n";
    text += "\tret\n.endfunction\n";
    text += ".localized\t\"en-US\"\t\"msg_" + n + "\"\t\"Hello %name%, " + n + "\"\n";
    text += ".localized\t\"de\"\t\"msg_" + n + "\"\t\"Hallo %name%, " + n + "\"\n";
  }
  return text + "; end of compiled file\n";
}

void BM_AssembleGeneratedProgram(benchmark::State& state) {
  // The process id keeps the temporary files of concurrent runs apart.
  std::string base = (std::filesystem::temp_directory_path() / ("assembler_bench_" + std::to_string(getpid()))).string();
  std::string input = base + ".tna", output = base + ".tnc";
  std::string text = generate(int(state.range(0)));
  std::ofstream(input, std::ios::binary) << text;
  const char* argv[] = {"tnasm", nullptr};
  Win32AssemblerApplication application(1, const_cast<char**>(argv));
  const uint8_t signature[16] = {};
  for (auto _ : state) {
    // Every iteration opens, parses, resolves and writes the program anew, so the timing covers
    // the whole assembly.
    File* file = application.GetFileManager()->Open(input.c_str(), FileRead);
    auto* parser = new AssemblerParser(&application, file, input.c_str(), 0);
    // The steps chain with ||, so a later step runs only when the earlier ones returned 0.
    int32_t failed = parser->Parse() || parser->FinalResolution() || parser->Write(output.c_str(), -1, signature);
    // The parser goes first because it holds the file without owning it.
    delete parser;
    delete file;
    if (failed) state.SkipWithError("assembling failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  std::remove(input.c_str());
  std::remove(output.c_str());
}
// Measured with 100 and with 2000 generated functions.
BENCHMARK(BM_AssembleGeneratedProgram)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
