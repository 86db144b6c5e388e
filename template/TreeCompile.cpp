// Compiling the parse tree: each node hands the compiler its constructs in
// source order; the first failure stops the walk with the compiler's text.
#include "template/Compiler.h"
#include "template/ParseTree.h"
#include "template/Parser.h"

namespace tmpl {

namespace {

const char* failed(tcCompiler* compiler) { return compiler->ErrorText(nullptr, false).CStr(); }

const char* check(tcCompiler* compiler, bool ok) { return ok ? nullptr : failed(compiler); }

const char* body_of(tcParseTree* body, tcCompiler* compiler) { return body ? body->Compile(compiler) : nullptr; }

}  // namespace

const char* tcParseTree_Literal::Compile(tcCompiler* compiler) {
  return check(compiler, compiler->AddHTML(text, length, lastLine));
}

const char* tcParseTree_Boolean::Compile(tcCompiler*) { return nullptr; }
const char* tcParseTree_Prefix::Compile(tcCompiler*) { return nullptr; }
const char* tcParseTree_IfCond::Compile(tcCompiler*) { return nullptr; }
const char* tcParseTree_Array::Compile(tcCompiler*) { return nullptr; }
const char* tcParseTree_Comment::Compile(tcCompiler*) { return nullptr; }

const char* tcParseTree_Template::Compile(tcCompiler* compiler) {
  for (tcParseTree* child = children.First(); child; child = children.Next())
    if (const char* error = child->Compile(compiler)) return error;
  return nullptr;
}

const char* tcParseTree_Entity::Compile(tcCompiler* compiler) {
  if (global) return check(compiler, compiler->AddGlobalEntity(name->text, name->length, encoding, lastLine));
  return check(compiler, compiler->AddEntity(name->text, TotalLength(), name->length, encoding, lastLine));
}

const char* tcParseTree_Item::Compile(tcCompiler* compiler) {
  if (!compiler->ItemStart(name->text, name->length, param ? param->text : nullptr, param ? param->length : 0,
                           firstLine))
    return failed(compiler);
  if (const char* error = body_of(body, compiler)) return error;
  return check(compiler, compiler->ItemEnd(lastLine));
}

const char* tcParseTree_If::Compile(tcCompiler* compiler) {
  bool first = true;
  for (tcParseTree_IfCond* condition = conditions.First(); condition; condition = conditions.Next()) {
    tcParseTree* expression = condition->expression;
    bool ok = first ? compiler->IfStart(expression->text, expression->length, expression->lastLine)
              : expression
                  ? compiler->ElseIf(expression->text, expression->length, expression->lastLine)
                  : compiler->Else(condition->body && condition->body->Covers() ? condition->body->firstLine
                                                                                : condition->lastLine);
    if (!ok) return failed(compiler);
    if (const char* error = body_of(condition->body, compiler)) return error;
    first = false;
  }
  return check(compiler, compiler->IfEnd(lastLine));
}

const char* tcParseTree_Foreach::Compile(tcCompiler* compiler) {
  if (!compiler->ForeachStart(iterator->text, iterator->length, array->text, array->length, global, firstLine))
    return failed(compiler);
  if (const char* error = body_of(body, compiler)) return error;
  return check(compiler, compiler->ForeachEnd(lastLine));
}

const char* tcParseTree_While::Compile(tcCompiler* compiler) {
  if (!compiler->WhileStart(expression->text, expression->length, expression->lastLine)) return failed(compiler);
  if (const char* error = body_of(body, compiler)) return error;
  return check(compiler, compiler->WhileEnd(lastLine));
}

template <>
const char* tcParseTree_Foreachcontinue::Compile(tcCompiler* compiler) {
  return check(compiler, compiler->ForeachContinue(firstLine));
}

template <>
const char* tcParseTree_Foreachstop::Compile(tcCompiler* compiler) {
  return check(compiler, compiler->ForeachStop(firstLine));
}

template <>
const char* tcParseTree_Whilecontinue::Compile(tcCompiler* compiler) {
  return check(compiler, compiler->WhileContinue(firstLine));
}

template <>
const char* tcParseTree_Whilestop::Compile(tcCompiler* compiler) {
  return check(compiler, compiler->WhileStop(firstLine));
}

template <>
const char* tcParseTree_Exit::Compile(tcCompiler* compiler) {
  return check(compiler, compiler->AddExit(lastLine));
}

const char* tcParseTree_Assign::Compile(tcCompiler* compiler) {
  return check(compiler, compiler->AddAssign(name->text, name->length, value->text, value->length, firstLine));
}

const char* tcParseTree_Eval::Compile(tcCompiler* compiler) {
  return check(compiler, compiler->AddEval(expression->text, expression->length, firstLine));
}

// Output flags: bit 0 page text is written, bit 1 its white space is compressed.
const char* tcParseTree_Tarn::Compile(tcCompiler* compiler) {
  int32_t flags = 0, mask = 0;
  if (whitespace) mask |= 2, flags |= whitespace->value << 1;
  if (output) mask |= 1, flags |= output->value;
  return check(compiler, compiler->SetOutputFlags(flags, mask, lastLine));
}

bool tcParser::Compile(tcCompiler* compiler) {
  const char* error = root ? root->Compile(compiler) : nullptr;
  if (error) this->error = error;
  return error == nullptr;
}

}  // namespace tmpl
