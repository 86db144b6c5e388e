// The code of each complete start tag, one row per tag. Tags without a row
// report an internal error rather than compile to nothing.
#include "compiler/CompilerParser.h"

namespace compiler {

namespace {

// Pairs a tag id with the CompilerParser member that compiles a complete start tag of that kind.
struct Row {
  int32_t tag;
  // A pointer to member, so the caller must invoke it on a parser instance, e.g.
  // (parser->*compile)(...).
  CompilerParser::TagCompiler compile;
};

}  // namespace

// Finds the compiler for tag id by scanning the rows in order and returning the first match.
// Several ids share one member: Tag_Ifdef and Tag_Ifndef both map to HandleIfdefStart, and the
// many database tags all map to CompileDatabase.
CompilerParser::TagCompiler CompilerParser::TagCompilerOf(int32_t id) {
  // The table is a function-local static const array, built once and never changed. To compile a
  // new tag, add a row here. If an id appeared twice, only its first row would ever be used.
  static const Row rows[] = {
    {Tag_Function, &CompilerParser::DefineFunction},
    {Tag_Ifdef, &CompilerParser::HandleIfdefStart},
    {Tag_Ifndef, &CompilerParser::HandleIfdefStart},
    {Tag_If, &CompilerParser::CompileIf},
    {Tag_Else, &CompilerParser::CompileElse},
    {Tag_ElseIf, &CompilerParser::CompileElseIf},
    {Tag_While, &CompilerParser::CompileWhile},
    {Tag_For, &CompilerParser::CompileFor},
    {Tag_Foreach, &CompilerParser::CompileForeach},
    {Tag_Exit, &CompilerParser::CompileExit},
    {Tag_FunctionReturn, &CompilerParser::CompileFunctionReturn},
    {Tag_Do, &CompilerParser::CompileDo},
    {Tag_Eval, &CompilerParser::CompileEval},
    {Tag_Hide, &CompilerParser::CompileHide},
    {Tag_Assign, &CompilerParser::CompileAssign},
    {Tag_AssignArray, &CompilerParser::CompileAssignArray},
    {Tag_Dimension, &CompilerParser::NoCode},
    {Tag_Member, &CompilerParser::NoCode},
    {Tag_Reference, &CompilerParser::CompileReference},
    {Tag_ReferenceArray, &CompilerParser::CompileReferenceArray},
    {Tag_Capture, &CompilerParser::CompileCapture},
    {Tag_LockFile, &CompilerParser::CompileLockFile},
    {Tag_Tarn, &CompilerParser::CompileTarn},
    {Tag_Include, &CompilerParser::CompileInclude},
    {Tag_Open, &CompilerParser::CompileDatabase},
    {Tag_Close, &CompilerParser::CompileDatabase},
    {Tag_Skip, &CompilerParser::CompileDatabase},
    {Tag_Go, &CompilerParser::CompileDatabase},
    {Tag_Primary, &CompilerParser::CompileDatabase},
    {Tag_Find, &CompilerParser::CompileDatabase},
    {Tag_SetIndex, &CompilerParser::CompileDatabase},
    {Tag_Update, &CompilerParser::CompileDatabase},
    {Tag_Delete, &CompilerParser::CompileDatabase},
    {Tag_Undelete, &CompilerParser::CompileDatabase},
    {Tag_Add, &CompilerParser::CompileDatabase},
    {Tag_Pack, &CompilerParser::CompileDatabase},
    {Tag_Reindex, &CompilerParser::CompileDatabase},
    {Tag_Create, &CompilerParser::CompileDatabase},
    {Tag_RevealStructure, &CompilerParser::CompileDatabase},
    {Tag_OpenView, &CompilerParser::CompileDatabase},
    {Tag_CloseView, &CompilerParser::CompileDatabase},
    {Tag_Query, &CompilerParser::CompileDatabase},
    {Tag_Commit, &CompilerParser::CompileDatabase},
    {Tag_Rollback, &CompilerParser::CompileDatabase},
    {Tag_Transact, &CompilerParser::CompileDatabase},
    {Tag_DbCommand, &CompilerParser::CompileDatabase},
    {Tag_Filter, &CompilerParser::CompileFilterTag},
    {Tag_MakeIndex, &CompilerParser::CompileMakeIndex},
    {Tag_Import, &CompilerParser::CompileImport},
    {Tag_ImportStop, &CompilerParser::CompileImportStop},
    {Tag_Export, &CompilerParser::CompileExport},
    {Tag_Pop, &CompilerParser::CompilePop},
    {Tag_PopStop, &CompilerParser::CompilePopStop},
    {Tag_PopDelete, &CompilerParser::CompilePopDelete},
    {Tag_Smtp, &CompilerParser::CompileSmtp},
    {Tag_Call, &CompilerParser::CompileCall},
    {Tag_CallStop, &CompilerParser::CompileCallStop},
    {Tag_Commerce, &CompilerParser::CompileCommerce},
    {Tag_CommerceStop, &CompilerParser::CompileCommerceStop},
    {Tag_Localized, &CompilerParser::CompileLocalized},
    {Tag_LocalizedText, &CompilerParser::CompileLocalizedText},
    {Tag_LocalizedToken, &CompilerParser::CompileLocalizedToken},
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
  // A linear scan. Row order matters only when an id is duplicated.
  for (const Row& row : rows)
    if (row.tag == id) return row.compile;
  // nullptr differs from NoCode. A row naming NoCode deliberately compiles to nothing, as with
  // Tag_Dimension, Tag_Member and the stop and continue tags. An id with no row at all yields
  // nullptr.
  return nullptr;
}

}  // namespace compiler
