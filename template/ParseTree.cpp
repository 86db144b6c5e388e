// Building the template parse tree: spans that grow over the nodes a rule
// takes in, and the ways each kind of node takes a child.
#include "template/ParseTree.h"

namespace tmpl {

namespace {

// Items and loops hold one body; a new one replaces it.
tcParseTree* take_body(tcParseTree* node, tcParseTree*& body, tcParseTree* child) {
  // The old body is deleted before the new one is stored, and the item or loop itself is returned
  // as the parser's value.
  dispose(body);
  body = child;
  return node;
}

}  // namespace

// Nodes disposed of while a dispose runs wait in its list, so destructors nest
// no deeper than one node's own fields however deep the tree.
void dispose(tcParseTree* node) {
  // While set, waiting points at the outermost call's pending list, and nested calls made by
  // destructors only queue their node. Deleting an Item queues its name, param and body, and the
  // loop then deletes each in turn, queueing their fields in the same way.
  static thread_local std::vector<tcParseTree*>* waiting = nullptr;
  if (!node) return;
  if (waiting) {
    waiting->push_back(node);
    return;
  }
  std::vector<tcParseTree*> pending;
  waiting = &pending;
  for (;;) {
    delete node;
    if (pending.empty()) break;
    node = pending.back();
    pending.pop_back();
  }
  // Cleared so that the next dispose from outside starts a fresh list instead of queueing into
  // this one.
  waiting = nullptr;
}

// Nodes with no children ignore the child and return themselves.
tcParseTree* tcParseTree::AddChild(tcParseTree*) { return this; }

// All spans point into one source buffer, so comparing pointers orders them. An empty other
// changes nothing, and an empty span takes other's whole. Example: bytes 10 to 15 merged with
// bytes 4 to 7 give start 4 and length 11, with other's first line and the last line kept; any gap
// between the spans is included.
void tcParseTree::MergeSpan(tcParseTree* other) {
  if (!other->Covers()) return;
  if (!Covers()) {
    text = other->text;
    length = other->length;
    firstLine = other->firstLine;
    lastLine = other->lastLine;
    return;
  }
  const char* start = text;
  const char* end = text + length;
  if (other->text < start) {
    start = other->text;
    firstLine = other->firstLine;
  }
  if (other->text + other->length > end) {
    end = other->text + other->length;
    lastLine = other->lastLine;
  }
  text = start;
  length = int32_t(end - start);
}

// Null entries are skipped by dispose itself.
tcParseTree* tcParseTree::Discard(Nodes nodes) {
  for (tcParseTree* node : nodes) dispose(node);
  return this;
}

tcParseTree* tcParseTree::Absorb(Nodes nodes) {
  for (tcParseTree* node : nodes) {
    if (!node) continue;
    MergeSpan(node);
    dispose(node);
  }
  return this;
}

tcParseTree_Literal::tcParseTree_Literal(const char* text, int32_t length, int32_t first_line, int32_t last_line) {
  this->text = text;
  this->length = length;
  firstLine = first_line;
  lastLine = last_line;
}

// Adjacent page texts become one literal; a template hands over its children.
tcParseTree* tcParseTree_Template::AddChild(tcParseTree* child) {
  // The span grows first, so it holds the child even when the child is then merged into the last
  // literal or taken apart. Adjacent literals "ab" and "cd" end as one literal over "abcd". This
  // method never stores a Template child, so re-adding the children of a template built through it
  // does not recurse again.
  MergeSpan(child);
  tcParseTree* last = children.Last();
  if (child->Kind() == NodeKind::Literal && last && last->Kind() == NodeKind::Literal) {
    last->Absorb({child});
  } else if (child->Kind() == NodeKind::Template) {
    auto* other = static_cast<tcParseTree_Template*>(child);
    while (tcParseTree* grandchild = other->children.Remove(ListPosition::Front)) AddChild(grandchild);
    dispose(other);
  } else {
    children.Insert(child, ListPosition::Back);
  }
  return this;
}

tcParseTree_Prefix::tcParseTree_Prefix(int32_t encoding, tcParseTree* amp, tcParseTree* keyword)
    : encoding(encoding) {
  Absorb({amp, keyword});
}

// The encoding is read from prefix before prefix is deleted; name and member stay as children, and
// the other nodes only widen the span.
tcParseTree_Entity::tcParseTree_Entity(int32_t global, tcParseTree* prefix, tcParseTree* name, tcParseTree* member,
                                       Nodes nodes)
    : encoding(static_cast<tcParseTree_Prefix*>(prefix)->encoding), global(global), name(name), member(member) {
  MergeSpan(prefix);
  MergeSpan(name);
  if (member) MergeSpan(member);
  dispose(prefix);
  Absorb(nodes);
}

tcParseTree_Entity::~tcParseTree_Entity() {
  dispose(name);
  dispose(member);
}

// For name "user" and member "id" this is 4 + 1 + 2 = 7.
int32_t tcParseTree_Entity::TotalLength() const {
  return member ? name->length + 1 + member->length : name->length;
}

tcParseTree_Item::tcParseTree_Item(tcParseTree* name, tcParseTree* param) : name(name), param(param) {
  MergeSpan(name);
  if (param) MergeSpan(param);
}

tcParseTree_Item::~tcParseTree_Item() {
  dispose(name);
  dispose(param);
  dispose(body);
}

tcParseTree* tcParseTree_Item::AddChild(tcParseTree* child) { return take_body(this, body, child); }

// The tag's own tokens are discarded without widening the span; body must not be null, as
// MergeSpan reads it.
tcParseTree_IfCond::tcParseTree_IfCond(tcParseTree* expression, tcParseTree* body, Nodes nodes)
    : expression(expression), body(body) {
  if (expression) MergeSpan(expression);
  MergeSpan(body);
  Discard(nodes);
}

tcParseTree_IfCond::~tcParseTree_IfCond() {
  dispose(expression);
  dispose(body);
}

tcParseTree_If::tcParseTree_If(tcParseTree* condition, Nodes nodes) {
  MergeSpan(condition);
  conditions.Insert(static_cast<tcParseTree_IfCond*>(condition), ListPosition::Back);
  Absorb(nodes);
}

// A condition is appended; an If hands over its conditions in order.
tcParseTree* tcParseTree_If::AddChild(tcParseTree* child) {
  // Children of other kinds are ignored. A merged If is emptied, in order, before it is deleted,
  // so its conditions outlive it.
  if (child->Kind() == NodeKind::IfCond) {
    conditions.Insert(static_cast<tcParseTree_IfCond*>(child), ListPosition::Back);
  } else if (child->Kind() == NodeKind::If) {
    auto* other = static_cast<tcParseTree_If*>(child);
    while (tcParseTree_IfCond* condition = other->conditions.Remove(ListPosition::Front))
      conditions.Insert(condition, ListPosition::Back);
    dispose(other);
  }
  return this;
}

tcParseTree_Array::tcParseTree_Array(int32_t global, tcParseTree* name, Nodes nodes) : name(name), global(global) {
  MergeSpan(name);
  Absorb(nodes);
}

tcParseTree_Array::~tcParseTree_Array() { dispose(name); }

// The name moves from the Array node to this loop and is cleared there first, so disposing the
// Array does not delete it.
tcParseTree_Foreach::tcParseTree_Foreach(tcParseTree* iterator, tcParseTree* array_node) : iterator(iterator) {
  auto* array_of = static_cast<tcParseTree_Array*>(array_node);
  MergeSpan(iterator);
  MergeSpan(array_of);
  array = array_of->name;
  global = array_of->global;
  array_of->name = nullptr;
  dispose(array_of);
}

tcParseTree_Foreach::~tcParseTree_Foreach() {
  dispose(iterator);
  dispose(array);
  dispose(body);
}

tcParseTree* tcParseTree_Foreach::AddChild(tcParseTree* child) { return take_body(this, body, child); }

// The start and end markers only lend their span and are then deleted; the body is kept.
tcParseTree_Comment::tcParseTree_Comment(tcParseTree* start, tcParseTree* body, tcParseTree* end) : body(body) {
  MergeSpan(start);
  MergeSpan(body);
  MergeSpan(end);
  dispose(start);
  dispose(end);
}

tcParseTree_Comment::~tcParseTree_Comment() { dispose(body); }

tcParseTree_Assign::tcParseTree_Assign(tcParseTree* name, tcParseTree* value) : name(name), value(value) {
  MergeSpan(name);
  MergeSpan(value);
}

tcParseTree_Assign::~tcParseTree_Assign() {
  dispose(name);
  dispose(value);
}

tcParseTree_While::tcParseTree_While(tcParseTree* expression, tcParseTree* body, Nodes nodes)
    : expression(expression), body(body) {
  MergeSpan(expression);
  MergeSpan(body);
  Discard(nodes);
}

tcParseTree_While::~tcParseTree_While() {
  dispose(expression);
  dispose(body);
}

// Nothing is merged, so a Tarn covers no text and a template adding it keeps its own span.
tcParseTree_Tarn::tcParseTree_Tarn(tcParseTree* whitespace, tcParseTree* output, Nodes nodes)
    : whitespace(static_cast<tcParseTree_Boolean*>(whitespace)), output(static_cast<tcParseTree_Boolean*>(output)) {
  Discard(nodes);
}

tcParseTree_Tarn::~tcParseTree_Tarn() {
  dispose(whitespace);
  dispose(output);
}

tcParseTree_Eval::tcParseTree_Eval(tcParseTree* expression, Nodes nodes) : expression(expression) {
  MergeSpan(expression);
  Discard(nodes);
}

tcParseTree_Eval::~tcParseTree_Eval() { dispose(expression); }

}  // namespace tmpl
