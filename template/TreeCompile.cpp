// Compiling the parse tree: each node hands the compiler its constructs in
// source order; the first failure stops the walk with the compiler's text.
#include "template/Compiler.h"
#include "template/ParseTree.h"
#include "template/Parser.h"

namespace tmpl {

namespace {

// Turns one compiler call into a Step: a node compiled by a single call is Done right after it, so
// the walk is never sent into a child of that node.
Step check(bool ok) { return ok ? Step::Done : Step::Failed; }

// A block: its start before the body, its end after.
Step block(bool started, tcParseTree* body, tcParseTree** child) {
  // When the start call fails, the body is never visited and the matching end call is never made.
  if (!started) return Step::Failed;
  *child = body;
  return Step::Child;
}

}  // namespace

Step tcParseTree_Literal::Compile(tcCompiler* compiler, int32_t, tcParseTree**) {
  return check(compiler->AddHTML(text, length, lastLine));
}

// These nodes add nothing by themselves. An IfCond's expression and body are read by
// tcParseTree_If below.
Step tcParseTree_Boolean::Compile(tcCompiler*, int32_t, tcParseTree**) { return Step::Done; }
Step tcParseTree_Prefix::Compile(tcCompiler*, int32_t, tcParseTree**) { return Step::Done; }
Step tcParseTree_IfCond::Compile(tcCompiler*, int32_t, tcParseTree**) { return Step::Done; }
Step tcParseTree_Array::Compile(tcCompiler*, int32_t, tcParseTree**) { return Step::Done; }
Step tcParseTree_Comment::Compile(tcCompiler*, int32_t, tcParseTree**) { return Step::Done; }

// Step 0 restarts the children cursor with First, and each later step advances it with Next. With
// three children, steps 0 to 2 each return Child, and step 3 returns Done.
Step tcParseTree_Template::Compile(tcCompiler*, int32_t step, tcParseTree** child) {
  *child = step == 0 ? children.First() : children.Next();
  return *child ? Step::Child : Step::Done;
}

// A global entity passes only its name. A local one also passes TotalLength() next to the name's
// length.
Step tcParseTree_Entity::Compile(tcCompiler* compiler, int32_t, tcParseTree**) {
  if (global) return check(compiler->AddGlobalEntity(name->text, name->length, encoding, lastLine));
  return check(compiler->AddEntity(name->text, TotalLength(), name->length, encoding, lastLine));
}

// Step 0 opens the item at firstLine, passing null and 0 when there is no param, then descends
// into the body. Any later step closes the item at lastLine.
Step tcParseTree_Item::Compile(tcCompiler* compiler, int32_t step, tcParseTree** child) {
  if (step > 0) return check(compiler->ItemEnd(lastLine));
  return block(compiler->ItemStart(name->text, name->length, param ? param->text : nullptr, param ? param->length : 0,
                                   firstLine),
               body, child);
}

// Each condition, then its body; the end after the last.
Step tcParseTree_If::Compile(tcCompiler* compiler, int32_t step, tcParseTree** child) {
  // Each condition takes one step, and the body of each is visited in between. For if, elseif,
  // else, steps 0 to 2 open the blocks and step 3 finds no condition and calls IfEnd.
  tcParseTree_IfCond* condition = step == 0 ? conditions.First() : conditions.Next();
  if (!condition) return check(compiler->IfEnd(lastLine));
  tcParseTree* expression = condition->expression;
  // The first condition always goes to IfStart. A later condition with an expression is an ElseIf,
  // and one without an expression is an Else.
  bool ok = step == 0 ? compiler->IfStart(expression->text, expression->length, expression->lastLine)
            : expression
                ? compiler->ElseIf(expression->text, expression->length, expression->lastLine)
                : compiler->Else(condition->body && condition->body->Covers() ? condition->body->firstLine
                                                                              : condition->lastLine);
  return block(ok, condition->body, child);
}

// Like Item: step 0 opens the block at firstLine and walks the body, and later steps close it at
// lastLine.
Step tcParseTree_Foreach::Compile(tcCompiler* compiler, int32_t step, tcParseTree** child) {
  if (step > 0) return check(compiler->ForeachEnd(lastLine));
  return block(compiler->ForeachStart(iterator->text, iterator->length, array->text, array->length, global, firstLine),
               body, child);
}

Step tcParseTree_While::Compile(tcCompiler* compiler, int32_t step, tcParseTree** child) {
  if (step > 0) return check(compiler->WhileEnd(lastLine));
  return block(compiler->WhileStart(expression->text, expression->length, expression->lastLine), body, child);
}

// The four continue/stop specializations report firstLine, while Exit below reports lastLine.
template <>
Step tcParseTree_Foreachcontinue::Compile(tcCompiler* compiler, int32_t, tcParseTree**) {
  return check(compiler->ForeachContinue(firstLine));
}

template <>
Step tcParseTree_Foreachstop::Compile(tcCompiler* compiler, int32_t, tcParseTree**) {
  return check(compiler->ForeachStop(firstLine));
}

template <>
Step tcParseTree_Whilecontinue::Compile(tcCompiler* compiler, int32_t, tcParseTree**) {
  return check(compiler->WhileContinue(firstLine));
}

template <>
Step tcParseTree_Whilestop::Compile(tcCompiler* compiler, int32_t, tcParseTree**) {
  return check(compiler->WhileStop(firstLine));
}

template <>
Step tcParseTree_Exit::Compile(tcCompiler* compiler, int32_t, tcParseTree**) {
  return check(compiler->AddExit(lastLine));
}

Step tcParseTree_Assign::Compile(tcCompiler* compiler, int32_t, tcParseTree**) {
  return check(compiler->AddAssign(name->text, name->length, value->text, value->length, firstLine));
}

Step tcParseTree_Eval::Compile(tcCompiler* compiler, int32_t, tcParseTree**) {
  return check(compiler->AddEval(expression->text, expression->length, firstLine));
}

// Output flags: bit 0 page text is written, bit 1 its white space is compressed.
Step tcParseTree_Tarn::Compile(tcCompiler* compiler, int32_t, tcParseTree**) {
  // The mask marks which bits the tag sets. For example, whitespace on with output off gives flags
  // 2 and mask 3, while whitespace alone gives flags 2 and mask 2.
  int32_t flags = 0, mask = 0;
  if (whitespace) mask |= 2, flags |= whitespace->value << 1;
  if (output) mask |= 1, flags |= output->value;
  return check(compiler->SetOutputFlags(flags, mask, lastLine));
}

bool tcParser::Compile(tcCompiler* compiler) {
  // A parser without a root compiles to true without calling the compiler. Only on failure is the
  // compiler's text copied into error.
  bool ok = !root || walk(root, [compiler](tcParseTree* node, int32_t step, tcParseTree** child) {
              return node->Compile(compiler, step, child);
            });
  if (!ok) error = compiler->ErrorText(nullptr, false).CStr();
  return ok;
}

}  // namespace tmpl
