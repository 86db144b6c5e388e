// The parse tree of a page template: every node spans a stretch of the
// template source (never copied) with its first and last lines.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "framework/List.h"

class Output;

namespace tmpl {

class tcCompiler;

enum class NodeKind : int32_t {
  Literal, Boolean, Template, Prefix, Entity, Item, IfCond, If, Foreach, Foreachcontinue, Foreachstop, Exit,
  Comment, Array, Assign, While, Whilecontinue, Whilestop, Tarn, Eval,
};

using Nodes = std::initializer_list<class tcParseTree*>;

// Deletes a node and everything below it in a loop, however deep the tree.
void dispose(class tcParseTree* node);

// What one step of a walk did: named the child to walk next (or none), finished
// the node, or failed.
enum class Step { Child, Done, Failed };

class tcParseTree {
public:
  const char* text = nullptr;  // null when the node covers nothing
  int32_t length = 0;
  int32_t firstLine = 0;
  int32_t lastLine = 0;

  tcParseTree() = default;
  tcParseTree(const tcParseTree&) = delete;
  tcParseTree& operator=(const tcParseTree&) = delete;
  virtual ~tcParseTree() = default;
  virtual NodeKind Kind() = 0;
  // Makes child part of this node; returns this node.
  virtual tcParseTree* AddChild(tcParseTree* child);
  // Grows the span to hold other's as well.
  virtual void MergeSpan(tcParseTree* other);
  // Deletes the nodes; the span stays.
  virtual tcParseTree* Discard(Nodes nodes);
  // Grows the span over the nodes, then deletes them.
  virtual tcParseTree* Absorb(Nodes nodes);
  // The walks keep their own stack, so that no nesting deepens the machine's:
  // a node is called with step 0, 1, ... until it is done, and a step may name
  // a child, which is walked whole before the next step.
  // Writes this node as readable lines.
  virtual Step Dump(Output* output, int32_t step, tcParseTree** child) = 0;
  // Appends this node's fragments; Failed leaves the compiler's error set.
  virtual Step Compile(tcCompiler* compiler, int32_t step, tcParseTree** child) = 0;

  bool Covers() const { return text != nullptr; }
};

// Walks the tree below root in source order; false when a step failed.
template <typename Visit>
bool walk(tcParseTree* root, Visit visit) {
  struct Frame {
    tcParseTree* node;
    int32_t step;
  };
  std::vector<Frame> frames{{root, 0}};
  while (!frames.empty()) {
    tcParseTree* child = nullptr;
    Frame& frame = frames.back();
    Step step = visit(frame.node, frame.step++, &child);
    if (step == Step::Failed) return false;
    if (step == Step::Done) frames.pop_back();
    else if (child) frames.push_back({child, 0});
  }
  return true;
}

class tcParseTree_Literal : public tcParseTree {
public:
  tcParseTree_Literal(const char* text, int32_t length, int32_t first_line, int32_t last_line);
  explicit tcParseTree_Literal(Nodes nodes = {}) { Absorb(nodes); }
  NodeKind Kind() override { return NodeKind::Literal; }
  tcParseTree* AddChild(tcParseTree* child) override { return Absorb({child}); }
  Step Dump(Output* output, int32_t step, tcParseTree** child) override;
  Step Compile(tcCompiler* compiler, int32_t step, tcParseTree** child) override;
};

class tcParseTree_Boolean : public tcParseTree {
public:
  int32_t value;
  tcParseTree_Boolean(int32_t value, Nodes nodes) : value(value) { Discard(nodes); }
  NodeKind Kind() override { return NodeKind::Boolean; }
  Step Dump(Output*, int32_t, tcParseTree**) override { return Step::Done; }
  Step Compile(tcCompiler* compiler, int32_t step, tcParseTree** child) override;
};

class tcParseTree_Template : public tcParseTree {
public:
  List<tcParseTree> children{true};
  explicit tcParseTree_Template(Nodes nodes = {}) {
    for (tcParseTree* node : nodes) AddChild(node);
  }
  NodeKind Kind() override { return NodeKind::Template; }
  tcParseTree* AddChild(tcParseTree* child) override;
  Step Dump(Output* output, int32_t step, tcParseTree** child) override;
  Step Compile(tcCompiler* compiler, int32_t step, tcParseTree** child) override;
};

// '&' and one of tnt, tnta, tnte: which encoding an entity asks for.
class tcParseTree_Prefix : public tcParseTree {
public:
  int32_t encoding;  // 0 none, 'a' attribute, 'e' entity
  tcParseTree_Prefix(int32_t encoding, tcParseTree* amp, tcParseTree* keyword);
  NodeKind Kind() override { return NodeKind::Prefix; }
  Step Dump(Output*, int32_t, tcParseTree**) override { return Step::Done; }
  Step Compile(tcCompiler* compiler, int32_t step, tcParseTree** child) override;
};

class tcParseTree_Entity : public tcParseTree {
public:
  int32_t encoding;
  int32_t global;
  tcParseTree* name;
  tcParseTree* member;
  tcParseTree_Entity(int32_t global, tcParseTree* prefix, tcParseTree* name, tcParseTree* member, Nodes nodes);
  ~tcParseTree_Entity() override;
  NodeKind Kind() override { return NodeKind::Entity; }
  Step Dump(Output* output, int32_t step, tcParseTree** child) override;
  Step Compile(tcCompiler* compiler, int32_t step, tcParseTree** child) override;
  // Name, ':' and member as they stand in the source.
  int32_t TotalLength() const;
};

class tcParseTree_Item : public tcParseTree {
public:
  tcParseTree* name;
  tcParseTree* param;
  tcParseTree* body = nullptr;
  tcParseTree_Item(tcParseTree* name, tcParseTree* param);
  ~tcParseTree_Item() override;
  NodeKind Kind() override { return NodeKind::Item; }
  tcParseTree* AddChild(tcParseTree* child) override;
  Step Dump(Output* output, int32_t step, tcParseTree** child) override;
  Step Compile(tcCompiler* compiler, int32_t step, tcParseTree** child) override;
};

class tcParseTree_IfCond : public tcParseTree {
public:
  tcParseTree* expression;  // null for else
  tcParseTree* body;
  tcParseTree_IfCond(tcParseTree* expression, tcParseTree* body, Nodes nodes);
  ~tcParseTree_IfCond() override;
  NodeKind Kind() override { return NodeKind::IfCond; }
  Step Dump(Output*, int32_t, tcParseTree**) override { return Step::Done; }
  Step Compile(tcCompiler* compiler, int32_t step, tcParseTree** child) override;
};

class tcParseTree_If : public tcParseTree {
public:
  List<tcParseTree_IfCond> conditions{true};
  tcParseTree_If(tcParseTree* condition, Nodes nodes);
  NodeKind Kind() override { return NodeKind::If; }
  tcParseTree* AddChild(tcParseTree* child) override;
  Step Dump(Output* output, int32_t step, tcParseTree** child) override;
  Step Compile(tcCompiler* compiler, int32_t step, tcParseTree** child) override;
};

class tcParseTree_Array : public tcParseTree {
public:
  tcParseTree* name;
  int32_t global;
  tcParseTree_Array(int32_t global, tcParseTree* name, Nodes nodes);
  ~tcParseTree_Array() override;
  NodeKind Kind() override { return NodeKind::Array; }
  Step Dump(Output*, int32_t, tcParseTree**) override { return Step::Done; }
  Step Compile(tcCompiler* compiler, int32_t step, tcParseTree** child) override;
};

class tcParseTree_Foreach : public tcParseTree {
public:
  tcParseTree* iterator;
  tcParseTree* array;
  int32_t global;
  tcParseTree* body = nullptr;
  tcParseTree_Foreach(tcParseTree* iterator, tcParseTree* array);
  ~tcParseTree_Foreach() override;
  NodeKind Kind() override { return NodeKind::Foreach; }
  tcParseTree* AddChild(tcParseTree* child) override;
  Step Dump(Output* output, int32_t step, tcParseTree** child) override;
  Step Compile(tcCompiler* compiler, int32_t step, tcParseTree** child) override;
};

// The bodiless tags: foreachcontinue, foreachstop, exit, whilecontinue, whilestop.
template <NodeKind kind>
class tcParseTree_Mark : public tcParseTree {
public:
  explicit tcParseTree_Mark(Nodes nodes) { Absorb(nodes); }
  NodeKind Kind() override { return kind; }
  Step Dump(Output* output, int32_t step, tcParseTree** child) override;
  Step Compile(tcCompiler* compiler, int32_t step, tcParseTree** child) override;
};
using tcParseTree_Foreachcontinue = tcParseTree_Mark<NodeKind::Foreachcontinue>;
using tcParseTree_Foreachstop = tcParseTree_Mark<NodeKind::Foreachstop>;
using tcParseTree_Exit = tcParseTree_Mark<NodeKind::Exit>;
using tcParseTree_Whilecontinue = tcParseTree_Mark<NodeKind::Whilecontinue>;
using tcParseTree_Whilestop = tcParseTree_Mark<NodeKind::Whilestop>;

class tcParseTree_Comment : public tcParseTree {
public:
  tcParseTree* body;
  tcParseTree_Comment(tcParseTree* start, tcParseTree* body, tcParseTree* end);
  ~tcParseTree_Comment() override;
  NodeKind Kind() override { return NodeKind::Comment; }
  Step Dump(Output* output, int32_t step, tcParseTree** child) override;
  Step Compile(tcCompiler* compiler, int32_t step, tcParseTree** child) override;
};

class tcParseTree_Assign : public tcParseTree {
public:
  tcParseTree* name;
  tcParseTree* value;
  tcParseTree_Assign(tcParseTree* name, tcParseTree* value);
  ~tcParseTree_Assign() override;
  NodeKind Kind() override { return NodeKind::Assign; }
  Step Dump(Output*, int32_t, tcParseTree**) override { return Step::Done; }
  Step Compile(tcCompiler* compiler, int32_t step, tcParseTree** child) override;
};

class tcParseTree_While : public tcParseTree {
public:
  tcParseTree* expression;
  tcParseTree* body;
  tcParseTree_While(tcParseTree* expression, tcParseTree* body, Nodes nodes);
  ~tcParseTree_While() override;
  NodeKind Kind() override { return NodeKind::While; }
  Step Dump(Output* output, int32_t step, tcParseTree** child) override;
  Step Compile(tcCompiler* compiler, int32_t step, tcParseTree** child) override;
};

class tcParseTree_Tarn : public tcParseTree {
public:
  tcParseTree_Boolean* whitespace;
  tcParseTree_Boolean* output;
  tcParseTree_Tarn(tcParseTree* whitespace, tcParseTree* output, Nodes nodes);
  ~tcParseTree_Tarn() override;
  NodeKind Kind() override { return NodeKind::Tarn; }
  Step Dump(Output* output, int32_t step, tcParseTree** child) override;
  Step Compile(tcCompiler* compiler, int32_t step, tcParseTree** child) override;
};

class tcParseTree_Eval : public tcParseTree {
public:
  tcParseTree* expression;
  tcParseTree_Eval(tcParseTree* expression, Nodes nodes);
  ~tcParseTree_Eval() override;
  NodeKind Kind() override { return NodeKind::Eval; }
  Step Dump(Output*, int32_t, tcParseTree**) override { return Step::Done; }
  Step Compile(tcCompiler* compiler, int32_t step, tcParseTree** child) override;
};

}  // namespace tmpl
