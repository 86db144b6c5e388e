// tcParser::Parse: a GLR driver over the template grammar's LALR tables. One
// stack runs actions at once; where the grammar needs more lookahead the stack
// splits, actions wait, and they run when a single stack is left.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "template/Grammar.h"

namespace tmpl {

namespace {

// A symbol's value: a node, or a reduction whose action has not run yet.
struct Value {
  tcParseTree* node = nullptr;
  int32_t rule = -1;
  std::vector<std::shared_ptr<Value>> children;
  bool consumed = false;  // handed to an action that ran
};
using ValueRef = std::shared_ptr<Value>;

struct Entry {
  int32_t state;
  ValueRef value;
  TemplateLocation location;
};
using Stack = std::vector<Entry>;

class GlrParser {
public:
  explicit GlrParser(tcParser* parser) : parser(parser), grammar(template_grammar()), tables(grammar.tables) {}

  bool Run() {
    stacks.push_back({{0, nullptr, {1, 1, 1, 1}}});
    bool accepted = Loop();
    Cleanup();
    return accepted;
  }

private:
  // The action for the lookahead: a shift, the reductions beside it, or the default.
  struct Choice {
    int32_t shift = -1;
    std::vector<int32_t> reductions;  // the first one is the main action without a shift
  };

  Choice Actions(int32_t state, int32_t terminal) const {
    const LalrState& s = tables.states[size_t(state)];
    const LalrState::Action& action = s.byTerminal[size_t(terminal)];
    if (action.shift < 0 && action.reductions.empty()) {
      Choice fallback;
      if (s.defaultRule >= 0) fallback.reductions.push_back(s.defaultRule);
      return fallback;
    }
    return {action.shift, action.reductions};
  }

  void ReadLookahead() {
    if (terminal >= 0) return;
    tcParseTree* node = nullptr;
    terminal = terminal_of(parser->NextToken(&node, &lookaheadLocation));
    lookahead = std::make_shared<Value>();
    lookahead->node = node;
  }

  bool Loop() {
    for (;;) {
      if (stacks.size() == 1) {
        if (!Deterministic()) return false;
        if (accepted) return true;
        continue;
      }
      if (!SplitStep()) return false;
      if (accepted) return true;
    }
  }

  // Runs the single stack until it shifts or needs to split; false on failure.
  bool Deterministic() {
    Stack& stack = stacks[0];
    const LalrState& state = tables.states[size_t(stack.back().state)];
    if (state.defaulted) {
      if (state.defaultRule < 0) return SyntaxError(stack);
      return Reduce(0, state.defaultRule, true);
    }
    ReadLookahead();
    Choice choice = Actions(stack.back().state, terminal);
    if ((choice.shift >= 0 && !choice.reductions.empty()) || choice.reductions.size() > 1) return SplitStep();
    if (choice.shift >= 0) {
      Shift(stack, choice.shift);
      terminal = -1;
      accepted = stack.back().state == tables.finalState;
      return true;
    }
    if (choice.reductions.empty()) return SyntaxError(stack);
    return Reduce(0, choice.reductions[0], true);
  }

  // Every stack reduces until it shifts the lookahead or dies; then the survivors shift.
  bool SplitStep() {
    for (size_t k = 0; k < stacks.size(); k++) Process(k);
    std::vector<Stack> alive;
    for (Stack& stack : stacks)
      if (!stack.empty()) alive.push_back(std::move(stack));
    stacks = std::move(alive);
    if (stacks.empty()) {
      stacks.push_back(std::move(lastDeleted));
      return SyntaxError(stacks[0]);
    }
    if (failed) return false;
    for (Stack& stack : stacks) Shift(stack, Actions(stack.back().state, terminal).shift);
    splitTokens.push_back(lookahead);
    terminal = -1;
    int32_t finished = 0;
    for (Stack& stack : stacks) finished += stack.back().state == tables.finalState;
    if (finished > 1) {
      parser->ReportError(lookaheadLocation, "syntax is ambiguous");
      return false;
    }
    if (stacks.size() == 1) {
      if (!Resolve(stacks[0])) return false;
      accepted = finished == 1;
    }
    return true;
  }

  void Process(size_t k) {
    while (!stacks[k].empty()) {
      const LalrState& state = tables.states[size_t(stacks[k].back().state)];
      if (state.defaulted) {
        if (state.defaultRule < 0) return Delete(k);
        Reduce(k, state.defaultRule, false);
        continue;
      }
      ReadLookahead();
      Choice choice = Actions(stacks[k].back().state, terminal);
      size_t first_conflict = choice.shift >= 0 ? 0 : 1;
      for (size_t c = first_conflict; c < choice.reductions.size(); c++) {
        stacks.push_back(stacks[k]);
        size_t split = stacks.size() - 1;
        Reduce(split, choice.reductions[c], false);
        Process(split);
      }
      if (choice.shift >= 0) return;
      if (choice.reductions.empty()) return Delete(k);
      Reduce(k, choice.reductions[0], false);
    }
  }

  void Delete(size_t k) {
    lastDeleted = std::move(stacks[k]);
    stacks[k].clear();
  }

  void Shift(Stack& stack, int32_t state) { stack.push_back({state, lookahead, lookaheadLocation}); }

  // Pops the rule's symbols and pushes its value: at once, or waiting for its action.
  bool Reduce(size_t k, int32_t rule, bool eager) {
    Stack& stack = stacks[k];
    const GrammarRule& r = tables.rules[size_t(rule)];
    size_t count = r.rhs.size();
    size_t base = stack.size() - count;
    TemplateLocation location;
    if (count) {
      location = {stack[base].location.firstLine, stack[base].location.firstColumn, stack.back().location.lastLine,
                  stack.back().location.lastColumn};
    } else {
      const TemplateLocation& before = stack.back().location;
      location = {before.lastLine, before.lastColumn, before.lastLine, before.lastColumn};
    }
    auto value = std::make_shared<Value>();
    value->rule = rule;
    for (size_t i = base; i < stack.size(); i++) value->children.push_back(stack[i].value);
    std::vector<TemplateLocation> locations;
    for (size_t i = base; i < stack.size(); i++) locations.push_back(stack[i].location);
    const RuleAction& action = grammar.actions[size_t(rule)];
    // The token a rule reads again is the one just read: the lexer goes back now.
    if (action.pushBack) parser->Rewind();
    stack.resize(base);
    int32_t from = stack.back().state;
    stack.push_back({tables.states[size_t(from)].gotoOn[size_t(r.lhs - tables.terminals)], value, location});
    if (!action.build) {
      // An error rule fails where its construct began.
      parser->ReportError(locations[0], action.error);
      failed = true;
    }
    if (eager) return Run(*value) && !failed;
    return true;
  }

  // Runs a waiting action (and those of its symbols first); false when an error rule ran.
  bool Run(Value& value) {
    if (value.rule < 0 || value.node) return true;
    std::vector<tcParseTree*> nodes;
    for (ValueRef& child : value.children) {
      if (!Run(*child)) return false;
      child->consumed = true;
      nodes.push_back(child->node);
    }
    const RuleAction& action = grammar.actions[size_t(value.rule)];
    Reduction reduction{parser, nodes.data(), int32_t(nodes.size())};
    if (!action.build) {
      for (size_t i = 1; i < nodes.size(); i++) delete nodes[i];
      value.node = nodes[0];
      return false;
    }
    value.node = action.build(reduction);
    if (action.pushBack) delete nodes[size_t(action.pushBack - 1)];
    value.children.clear();
    return true;
  }

  // The one stack left runs the actions that waited; tokens no action took are freed.
  bool Resolve(Stack& stack) {
    bool ok = true;
    for (Entry& entry : stack)
      if (entry.value && ok) ok = Run(*entry.value);
    std::set<Value*> kept;
    for (Entry& entry : stack) kept.insert(entry.value.get());
    for (ValueRef& token : splitTokens)
      if (!token->consumed && !kept.count(token.get())) delete token->node;
    splitTokens.clear();
    return ok && !failed;
  }

  bool SyntaxError(Stack& stack) {
    if (terminal < 0) {
      parser->ReportError(lookaheadLocation, "syntax error");
      return false;
    }
    std::vector<int32_t> expected;
    const LalrState& state = tables.states[size_t(stack.back().state)];
    for (int32_t t = 0; t < tables.terminals; t++) {
      const LalrState::Action& action = state.byTerminal[size_t(t)];
      if (action.shift >= 0 || !action.reductions.empty()) expected.push_back(t);
    }
    std::string message = std::string("syntax error, unexpected ") + terminal_name(terminal);
    if (!expected.empty() && expected.size() <= 4) {
      for (size_t i = 0; i < expected.size(); i++) message += std::string(i ? " or " : ", expecting ") + terminal_name(expected[i]);
    }
    parser->ReportError(lookaheadLocation, message.c_str());
    return false;
  }

  // Every node still held by a stack or a token is freed once; actions that ran
  // already took theirs.
  void Cleanup() {
    std::set<Value*> seen;
    std::vector<Value*> pending;
    auto visit = [&](const ValueRef& value) {
      if (value && seen.insert(value.get()).second) pending.push_back(value.get());
    };
    for (Stack& stack : stacks)
      for (Entry& entry : stack) visit(entry.value);
    for (Entry& entry : lastDeleted) visit(entry.value);
    for (ValueRef& token : splitTokens) visit(token);
    if (terminal >= 0) visit(lookahead);
    while (!pending.empty()) {
      Value* value = pending.back();
      pending.pop_back();
      if (value->consumed) continue;
      if (value->node) {
        delete value->node;
        value->node = nullptr;
      }
      for (ValueRef& child : value->children) visit(child);
    }
  }

  tcParser* parser;
  const TemplateGrammar& grammar;
  const LalrTables& tables;
  std::vector<Stack> stacks;
  Stack lastDeleted;
  std::vector<ValueRef> splitTokens;  // tokens shifted while split
  int32_t terminal = -1;              // the lookahead, or -1 when none is read
  ValueRef lookahead;
  TemplateLocation lookaheadLocation{1, 1, 1, 1};
  bool accepted = false;
  bool failed = false;
};

}  // namespace

bool tcParser::Parse() {
  position = mark = 0;
  tokenLine = tokenColumn = line = column = previousLine = previousColumn = 1;
  delete root;
  root = nullptr;
  error = "";
  return GlrParser(this).Run();
}

}  // namespace tmpl
