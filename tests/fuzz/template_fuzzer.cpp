// The template compiler on hostile input: the bytes before the first NUL are a
// template, parsed, dumped and turned into fragments; those after it are an
// expression compiled into a segment.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/Dictionary.h"
#include "framework/Output.h"
#include "framework/Segment.h"
#include "program/Function.h"
#include "template/Compiler.h"
#include "template/Expression.h"
#include "template/Parser.h"

namespace {

class Discard : public Output {
public:
  int32_t Write(const char* text, int32_t length) override { return length < 0 ? int32_t(std::strlen(text)) : length; }
  int32_t Flush() override { return 1; }
  int32_t OutputKind() override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const char* nul = static_cast<const char*>(std::memchr(text, 0, size));
  int32_t source = int32_t(nul ? nul - text : size);

  Dictionary names;
  tmpl::ExternalFunctionLookup lookup(nullptr, nullptr, &names);
  tmpl::tcCompiler compiler(nullptr, &names, &lookup, 0);
  tmpl::tcParser parser;
  parser.SetSource(text, source);
  Discard output;
  if (parser.Parse()) {
    parser.Dump(&output);
    if (parser.Compile(&compiler)) compiler.CheckClosed();
  }

  if (nul) {
    SegmentManager segments;
    program::FunctionManager functions(&names, 8);
    tmpl::ExpressionCompiler expression(&segments, &names, &functions, &lookup, nul + 1, int32_t(size) - source - 1,
                                        segments.NewSegment(), 0, 0x10007);
    expression.Compile();
  }
  return 0;
}
