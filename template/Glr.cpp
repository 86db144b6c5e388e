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

// While stacks are split, a symbol's value: a node, or a reduction whose action
// has not run yet.
struct Value {
  tcParseTree* node = nullptr;
  int32_t rule = -1;
  std::vector<std::shared_ptr<Value>> children;
  bool consumed = false;  // handed to an action that ran
};
using ValueRef = std::shared_ptr<Value>;

// A stack entry holds its node itself while one stack runs, a shared value while split.
struct Entry {
  int32_t state;
  tcParseTree* node;
  ValueRef value;
  TemplateLocation location;
};
using Stack = std::vector<Entry>;

constexpr size_t kLongestRule = 8;

class GlrParser {
public:
  explicit GlrParser(tcParser* parser) : parser(parser), grammar(template_grammar()), tables(grammar.tables) {}

  bool Run() {
    stacks.push_back({{0, nullptr, nullptr, {1, 1, 1, 1}}});
    bool accepted = Loop();
    Cleanup();
    return accepted;
  }

private:
  // The action for the lookahead: a shift, the reductions beside it, or the default.
  struct Choice {
    int32_t shift = -1;
    const std::vector<int32_t>* reductions = nullptr;  // the first is the main action without a shift
    int32_t fallback = -1;

    size_t Count() const { return reductions ? reductions->size() : fallback >= 0 ? 1 : 0; }
    int32_t Reduction(size_t i) const { return reductions ? (*reductions)[i] : fallback; }
  };

  Choice Actions(int32_t state, int32_t lookahead) const {
    const LalrState& s = tables.states[size_t(state)];
    const LalrState::Action& action = s.byTerminal[size_t(lookahead)];
    if (action.shift < 0 && action.reductions.empty()) return {-1, nullptr, s.defaultRule};
    return {action.shift, &action.reductions, -1};
  }

  void ReadLookahead() {
    if (terminal >= 0) return;
    terminal = terminal_of(parser->NextToken(&lookahead, &lookaheadLocation));
  }

  bool Split() const { return stacks.size() > 1; }

  bool Loop() {
    while (!accepted) {
      if (!(Split() ? SplitStep() : Deterministic())) return false;
    }
    return true;
  }

  // Runs the single stack until it shifts or needs to split; false on failure.
  bool Deterministic() {
    Stack& stack = stacks[0];
    const LalrState& state = tables.states[size_t(stack.back().state)];
    if (state.defaulted) {
      if (state.defaultRule < 0) return SyntaxError(stack);
      return Reduce(0, state.defaultRule);
    }
    ReadLookahead();
    Choice choice = Actions(stack.back().state, terminal);
    if ((choice.shift >= 0 && choice.Count()) || choice.Count() > 1) {
      for (Entry& entry : stack) Share(entry);
      return SplitStep();
    }
    if (choice.shift >= 0) {
      stack.push_back({choice.shift, lookahead, nullptr, lookaheadLocation});
      terminal = -1;
      accepted = choice.shift == tables.finalState;
      return true;
    }
    if (!choice.Count()) return SyntaxError(stack);
    return Reduce(0, choice.Reduction(0));
  }

  // An entry's node becomes a shared value, so that split stacks hold it once.
  void Share(Entry& entry) {
    if (entry.value || !entry.node) return;
    entry.value = std::make_shared<Value>();
    entry.value->node = entry.node;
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
    auto token = std::make_shared<Value>();
    token->node = lookahead;
    splitTokens.push_back(token);
    for (Stack& stack : stacks)
      stack.push_back({Actions(stack.back().state, terminal).shift, nullptr, token, lookaheadLocation});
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
        Reduce(k, state.defaultRule);
        continue;
      }
      ReadLookahead();
      Choice choice = Actions(stacks[k].back().state, terminal);
      for (size_t c = choice.shift >= 0 ? 0 : 1; c < choice.Count(); c++) {
        stacks.push_back(stacks[k]);
        size_t split = stacks.size() - 1;
        Reduce(split, choice.Reduction(c));
        Process(split);
      }
      if (choice.shift >= 0) return;
      if (!choice.Count()) return Delete(k);
      Reduce(k, choice.Reduction(0));
    }
  }

  void Delete(size_t k) {
    lastDeleted = std::move(stacks[k]);
    stacks[k].clear();
  }

  // Pops the rule's symbols and pushes its value: built at once while one stack
  // runs, else waiting for its action.
  bool Reduce(size_t k, int32_t rule) {
    Stack& stack = stacks[k];
    const GrammarRule& r = tables.rules[size_t(rule)];
    size_t count = r.rhs.size();
    size_t base = stack.size() - count;
    const TemplateLocation& first = count ? stack[base].location : stack.back().location;
    const TemplateLocation& last = stack.back().location;
    TemplateLocation location = count ? TemplateLocation{first.firstLine, first.firstColumn, last.lastLine, last.lastColumn}
                                      : TemplateLocation{last.lastLine, last.lastColumn, last.lastLine, last.lastColumn};
    const RuleAction& action = grammar.actions[size_t(rule)];
    // The token a rule reads again is the one just read: the lexer goes back now.
    if (action.pushBack) parser->Rewind();
    if (!action.build) {
      // An error rule fails where its construct began.
      parser->ReportError(first, action.error);
      failed = true;
    }
    Entry entry{0, nullptr, nullptr, location};
    if (Split()) {
      entry.value = std::make_shared<Value>();
      entry.value->rule = rule;
      for (size_t i = base; i < stack.size(); i++) entry.value->children.push_back(stack[i].value);
    } else {
      tcParseTree* nodes[kLongestRule];
      for (size_t i = base; i < stack.size(); i++) nodes[i - base] = stack[i].node;
      entry.node = Build(rule, nodes, count);
    }
    stack.resize(base);
    entry.state = tables.states[size_t(stack.back().state)].gotoOn[size_t(r.lhs - tables.terminals)];
    stack.push_back(std::move(entry));
    return !failed;
  }

  // The rule's action over the nodes of its symbols; an error rule keeps the first.
  tcParseTree* Build(int32_t rule, tcParseTree** nodes, size_t count) {
    const RuleAction& action = grammar.actions[size_t(rule)];
    if (!action.build) {
      for (size_t i = 1; i < count; i++) delete nodes[i];
      return nodes[0];
    }
    Reduction reduction{parser, nodes, int32_t(count)};
    tcParseTree* node = action.build(reduction);
    if (action.pushBack) delete nodes[size_t(action.pushBack - 1)];
    return node;
  }

  // Runs a waiting action, and those of its symbols first.
  void Run(Value& value) {
    if (value.rule < 0 || value.node) return;
    tcParseTree* nodes[kLongestRule];
    size_t count = 0;
    for (ValueRef& child : value.children) {
      Run(*child);
      child->consumed = true;
      nodes[count++] = child->node;
    }
    value.node = Build(value.rule, nodes, count);
    value.children.clear();
  }

  // The one stack left runs the actions that waited, holds its nodes itself
  // again, and frees the tokens no action took.
  bool Resolve(Stack& stack) {
    std::set<Value*> kept;
    for (Entry& entry : stack) {
      if (!entry.value) continue;
      Run(*entry.value);
      kept.insert(entry.value.get());
    }
    for (ValueRef& token : splitTokens)
      if (!token->consumed && !kept.count(token.get())) delete token->node;
    splitTokens.clear();
    lastDeleted.clear();  // its values are the survivor's now, or garbage
    for (Entry& entry : stack) {
      if (entry.value) entry.node = entry.value->node;
      entry.value.reset();
    }
    return !failed;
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
      for (size_t i = 0; i < expected.size(); i++)
        message += std::string(i ? " or " : ", expecting ") + terminal_name(expected[i]);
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
    auto visit_stack = [&](Stack& stack) {
      for (Entry& entry : stack) {
        if (entry.value) visit(entry.value);
        else delete entry.node;
      }
    };
    for (Stack& stack : stacks) visit_stack(stack);
    visit_stack(lastDeleted);
    for (ValueRef& token : splitTokens) visit(token);
    if (terminal >= 0) delete lookahead;
    while (!pending.empty()) {
      Value* value = pending.back();
      pending.pop_back();
      if (value->consumed) continue;
      delete value->node;
      value->node = nullptr;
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
  tcParseTree* lookahead = nullptr;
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
