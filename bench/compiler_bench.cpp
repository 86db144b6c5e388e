// Throughput of the compiler's front end: tokenizing a page and running the
// parser core over it.
#include <benchmark/benchmark.h>

#include <string>

#include "compiler/Parser.h"
#include "compiler/Tokenizer.h"

using namespace compiler;

namespace {

// A page of ordinary size, repeated: markup, page text, tags, quoted and
// unquoted values and brace expressions.
std::string page(int repeats) {
  // Each piece is one table row; the page is repeats copies of it back to back, so its size grows
  // linearly with the argument.
  const std::string piece =
      "<tr class=\"row\"><td width=120>Name:</td><td>\n"
      "  <TnIF EXPR=\"{l.count + 1 ge g.limit and not isnull(l.name)}\">\n"
      "    <TnASSIGN NAME=\"l.total[3]\" VALUE=\"{l.total[3] * 1.5 $ 'x'}\">\n"
      "    Some page text with &amp; entities and <b>bold</b> words.\n"
      "  </TnIF><!-- a comment -->\n"
      "</td></tr>\n";
  std::string text;
  for (int i = 0; i < repeats; i++) text += piece;
  return text;
}

// Every parser callback is overridden to do nothing but bump events, so BM_Parse times the
// tokenizer and the parser's own control flow with no code generation behind them.
class CountingParser : public Parser {
public:
  // The tokenizer is handed over after construction, through SetTokenizer in BM_Parse.
  CountingParser() : Parser(nullptr, nullptr, settings, 0) {}
  // Static, so it already exists when the Parser base is constructed. A non-static member would
  // only be built after the base, and the base would be handed an unconstructed object.
  static inline const CompileSettings settings;
  int64_t events = 0;

  int32_t ResetExpression() override { return Count(); }
  int32_t BeginAttributeExpression() override { return Count(); }
  int32_t EndExpression() override { return Count(); }
  int32_t EndAttributeExpression() override { return Count(); }
  int32_t HandleTag(int32_t, int32_t, int32_t, int32_t, const char*) override { return Count(); }
  int32_t HandleAttributeName(const char*, int32_t) override { return Count(); }
  int32_t HandleAttributeValue(const char*, int32_t) override { return Count(); }
  int32_t CompileTag(int32_t) override { return Count(); }
  int32_t EmitText(const char*, int32_t) override { return Count(); }
  int32_t EmitTextCompressed(const char*, int32_t) override { return Count(); }
  int32_t VariableOperand(const char*, int32_t, int32_t, const char*, int32_t, const char*, int32_t) override {
    return Count();
  }
  int32_t HandleOperator(int32_t, int32_t, int32_t, int32_t, int32_t) override { return Count(); }
  int32_t OpenParenthesis() override { return Count(); }
  int32_t BeginCall(const char*, int32_t, int32_t) override { return Count(); }
  int32_t CloseParenthesis() override { return Count(); }
  int32_t StringOperand(const char*, int32_t) override { return Count(); }
  int32_t IntegerOperand(const char*, int32_t) override { return Count(); }
  int32_t FloatOperand(const char*, int32_t) override { return Count(); }
  int32_t ConstantOperand(const char*, int32_t) override { return Count(); }
  int32_t BeginFile() override { return Count(); }
  // Count() adds 0, so the status the parser passes in is returned unchanged.
  int32_t EndOfFile(int32_t status) override { return Count() + status; }
  int32_t VariableIndex(const char*, int32_t, int32_t) override { return Count(); }
  int32_t EmitVariableAccess(int32_t, int32_t, int32_t, int32_t, int32_t) override { return Count(); }
  int32_t DropOperand() override { return Count(); }
  int32_t EmitAssembly(const char*, int32_t) override { return Count(); }

private:
  // Every handler returns this 0 after counting its call.
  int32_t Count() {
    events++;
    return 0;
  }
};

void BM_Tokenize(benchmark::State& state) {
  std::string text = page(int(state.range(0)));
  for (auto _ : state) {
    // A new tokenizer each iteration, since one pass consumes it. The loop stops at Token_End, and
    // the count goes through DoNotOptimize so the pass is not optimized away.
    Tokenizer tokenizer(text.data(), int32_t(text.size()), 0);
    const char* token;
    int32_t length;
    int64_t count = 0;
    while (tokenizer.NextToken(&token, &length) != Token_End) count++;
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Tokenize)->Arg(2000);

void BM_Parse(benchmark::State& state) {
  std::string text = page(int(state.range(0)));
  for (auto _ : state) {
    // Parser and tokenizer are rebuilt every iteration, so events starts at zero and each run
    // parses the whole page from its start.
    CountingParser parser;
    Tokenizer tokenizer(text.data(), int32_t(text.size()), 0);
    parser.SetTokenizer(&tokenizer);
    benchmark::DoNotOptimize(parser.Parse());
    benchmark::DoNotOptimize(parser.events);
  }
  // Throughput is per source byte: with Arg(2000), each iteration counts 2000 copies of the piece.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Parse)->Arg(2000);

}  // namespace
