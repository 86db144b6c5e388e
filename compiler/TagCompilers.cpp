// The code of each complete start tag, one row per tag. Tags without a row
// report an internal error rather than compile to nothing.
#include "compiler/CompilerParser.h"

namespace {

struct Row {
  int32_t tag;
  CompilerParser::TagCompiler compile;
};

}  // namespace

CompilerParser::TagCompiler CompilerParser::TagCompilerOf(int32_t id) {
  static const Row rows[] = {
    {Tag_Function, &CompilerParser::DefineFunction},
    {Tag_Ifdef, &CompilerParser::HandleIfdefStart},
    {Tag_Ifndef, &CompilerParser::HandleIfdefStart},
    // Tags that do all their work when they start or end.
    {Tag_WhileStop, &CompilerParser::NoCode},
    {Tag_ImportContinue, &CompilerParser::NoCode},
    {Tag_PopContinue, &CompilerParser::NoCode},
    {Tag_WhileContinue, &CompilerParser::NoCode},
    {Tag_CallContinue, &CompilerParser::NoCode},
    {Tag_CommerceContinue, &CompilerParser::NoCode},
    {Tag_ForeachStop, &CompilerParser::NoCode},
    {Tag_ForeachContinue, &CompilerParser::NoCode},
    {Tag_ForStop, &CompilerParser::NoCode},
    {Tag_ForContinue, &CompilerParser::NoCode},
  };
  for (const Row& row : rows)
    if (row.tag == id) return row.compile;
  return nullptr;
}
