// tcParser::Parse: a GLR driver over the template grammar's LALR tables. One
// stack runs actions at once; where the grammar needs more lookahead the stack
// splits, actions wait, and they run when a single stack is left. The split
// stacks share the entries below the split and own only what they push, so a
// split costs what it reads however deep the stack is.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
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
  bool kept = false;      // held by the stack that was left
  bool seen = false;      // freed, or queued to be, at the end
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

// One of the split stacks: the first `shared` entries of the common stack, then its own.
struct Branch {
  size_t shared;
  Stack own;
  bool alive = true;
};

constexpr size_t kLongestRule = 8;

class GlrParser {
public:
  explicit GlrParser(tcParser* parser) : parser(parser), grammar(template_grammar()), tables(grammar.tables) {}

  bool Run() {
    base.push_back({0, nullptr, nullptr, {1, 1, 1, 1}});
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

  bool Split() const { return !branches.empty(); }

  Entry& Top(Branch& branch) { return branch.own.empty() ? base[branch.shared - 1] : branch.own.back(); }

  bool Loop() {
    while (!accepted) {
      if (!(Split() ? SplitStep() : Deterministic())) return false;
    }
    return true;
  }

  // Runs the single stack until it shifts or needs to split; false on failure.
  bool Deterministic() {
    const LalrState& state = tables.states[size_t(base.back().state)];
    if (state.defaulted) {
      if (state.defaultRule < 0) return SyntaxError(base.back().state);
      return ReduceBase(state.defaultRule);
    }
    ReadLookahead();
    Choice choice = Actions(base.back().state, terminal);
    if ((choice.shift >= 0 && choice.Count()) || choice.Count() > 1) {
      branches.push_back({base.size(), {}});
      low = base.size();
      return SplitStep();
    }
    if (choice.shift >= 0) {
      base.push_back({choice.shift, lookahead, nullptr, lookaheadLocation});
      terminal = -1;
      accepted = choice.shift == tables.finalState;
      return true;
    }
    if (!choice.Count()) return SyntaxError(base.back().state);
    return ReduceBase(choice.Reduction(0));
  }

  // An entry's node becomes a shared value, so that split stacks hold it once.
  static void Share(Entry& entry) {
    if (entry.value || !entry.node) return;
    entry.value = std::make_shared<Value>();
    entry.value->node = entry.node;
  }

  // Every stack reduces until it shifts the lookahead or dies; then the survivors shift.
  bool SplitStep() {
    for (size_t k = 0; k < branches.size(); k++) Process(k);
    std::erase_if(branches, [](const Branch& branch) { return !branch.alive; });
    if (branches.empty()) return SyntaxError(Top(lastDeleted).state);
    if (failed) return false;
    auto token = std::make_shared<Value>();
    token->node = lookahead;
    splitTokens.push_back(token);
    for (Branch& branch : branches)
      branch.own.push_back({Actions(Top(branch).state, terminal).shift, nullptr, token, lookaheadLocation});
    terminal = -1;
    int32_t finished = 0;
    for (Branch& branch : branches) finished += Top(branch).state == tables.finalState;
    if (finished > 1) {
      parser->ReportError(lookaheadLocation, "syntax is ambiguous");
      return false;
    }
    if (branches.size() == 1) {
      if (!Resolve()) return false;
      accepted = finished == 1;
    }
    return true;
  }

  void Process(size_t k) {
    while (branches[k].alive) {
      const LalrState& state = tables.states[size_t(Top(branches[k]).state)];
      if (state.defaulted) {
        if (state.defaultRule < 0) return Delete(k);
        ReduceBranch(k, state.defaultRule);
        continue;
      }
      ReadLookahead();
      Choice choice = Actions(Top(branches[k]).state, terminal);
      for (size_t c = choice.shift >= 0 ? 0 : 1; c < choice.Count(); c++) {
        branches.push_back(branches[k]);
        size_t split = branches.size() - 1;
        ReduceBranch(split, choice.Reduction(c));
        Process(split);
      }
      if (choice.shift >= 0) return;
      if (!choice.Count()) return Delete(k);
      ReduceBranch(k, choice.Reduction(0));
    }
  }

  void Delete(size_t k) {
    lastDeleted = std::move(branches[k]);
    branches[k].own.clear();
    branches[k].alive = false;
  }

  // Where the rule's symbols lie: from the first to the last, or just after the
  // last symbol read for an empty rule.
  static TemplateLocation Span(const Entry* first, const Entry& last) {
    if (!first) return {last.location.lastLine, last.location.lastColumn, last.location.lastLine, last.location.lastColumn};
    return {first->location.firstLine, first->location.firstColumn, last.location.lastLine, last.location.lastColumn};
  }

  // The rule's own work before its value is pushed: the lexer goes back for the
  // token it reads again (the one just read), and an error rule fails where its
  // construct began.
  void Begin(const RuleAction& action, const TemplateLocation& first) {
    if (action.pushBack) parser->Rewind();
    if (!action.build) {
      parser->ReportError(first, action.error);
      failed = true;
    }
  }

  int32_t GotoAfter(const Entry& below, int32_t rule) const {
    return tables.states[size_t(below.state)].gotoOn[size_t(tables.rules[size_t(rule)].lhs - tables.terminals)];
  }

  // The single stack pops the rule's symbols and pushes the node its action builds.
  bool ReduceBase(int32_t rule) {
    size_t count = tables.rules[size_t(rule)].rhs.size();
    size_t from = base.size() - count;
    TemplateLocation location = Span(count ? &base[from] : nullptr, base.back());
    Begin(grammar.actions[size_t(rule)], (count ? base[from] : base.back()).location);
    tcParseTree* nodes[kLongestRule];
    for (size_t i = from; i < base.size(); i++) nodes[i - from] = base[i].node;
    tcParseTree* node = Build(rule, nodes, count);
    base.resize(from);
    base.push_back({GotoAfter(base.back(), rule), node, nullptr, location});
    return !failed;
  }

  // A split stack pops the rule's symbols (sharing those it takes from the
  // common entries) and pushes a value whose action waits.
  void ReduceBranch(size_t k, int32_t rule) {
    Branch& branch = branches[k];
    size_t count = tables.rules[size_t(rule)].rhs.size();
    size_t size = branch.shared + branch.own.size();
    auto at = [&](size_t i) -> Entry& { return i < branch.shared ? base[i] : branch.own[i - branch.shared]; };
    TemplateLocation location = Span(count ? &at(size - count) : nullptr, Top(branch));
    Begin(grammar.actions[size_t(rule)], (count ? at(size - count) : Top(branch)).location);
    auto value = std::make_shared<Value>();
    value->rule = rule;
    for (size_t i = size - count; i < size; i++) {
      if (i < branch.shared) Share(base[i]);
      value->children.push_back(at(i).value);
    }
    if (count > branch.own.size()) {
      branch.shared -= count - branch.own.size();
      branch.own.clear();
      low = std::min(low, branch.shared);
    } else {
      branch.own.resize(branch.own.size() - count);
    }
    int32_t state = GotoAfter(Top(branch), rule);
    branch.own.push_back({state, nullptr, std::move(value), location});
  }

  // The rule's action over the nodes of its symbols; an error rule keeps the first.
  tcParseTree* Build(int32_t rule, tcParseTree** nodes, size_t count) {
    const RuleAction& action = grammar.actions[size_t(rule)];
    if (!action.build) {
      for (size_t i = 1; i < count; i++) dispose(nodes[i]);
      return nodes[0];
    }
    Reduction reduction{parser, nodes, int32_t(count)};
    tcParseTree* node = action.build(reduction);
    if (action.pushBack) dispose(nodes[size_t(action.pushBack - 1)]);
    return node;
  }

  // Runs a waiting action, and those of its symbols first, in that order.
  void Run(Value& top) {
    std::vector<std::pair<Value*, size_t>> pending{{&top, 0}};
    while (!pending.empty()) {
      auto& [value, next] = pending.back();
      if (value->rule < 0 || value->node) {
        pending.pop_back();
      } else if (next < value->children.size()) {
        pending.push_back({value->children[next++].get(), 0});
      } else {
        tcParseTree* nodes[kLongestRule];
        size_t count = 0;
        for (ValueRef& child : value->children) {
          child->consumed = true;
          nodes[count++] = child->node;
        }
        value->node = Build(value->rule, nodes, count);
        value->children.clear();
        pending.pop_back();
      }
    }
  }

  // The one stack left runs the actions that waited, holds its nodes itself
  // again on top of the common entries, and frees the tokens no action took.
  bool Resolve() {
    Branch& survivor = branches[0];
    for (size_t i = low; i < survivor.shared; i++)
      if (base[i].value) base[i].value->kept = true;
    for (Entry& entry : survivor.own) {
      Run(*entry.value);
      entry.value->kept = true;
    }
    for (ValueRef& token : splitTokens)
      if (!token->consumed && !token->kept) dispose(token->node);
    splitTokens.clear();
    lastDeleted = {};  // its values are the survivor's now, or garbage
    base.resize(survivor.shared);
    for (size_t i = low; i < base.size(); i++) {
      if (base[i].value) base[i].node = base[i].value->node;
      base[i].value.reset();
    }
    for (Entry& entry : survivor.own) base.push_back({entry.state, entry.value->node, nullptr, entry.location});
    branches.clear();
    return !failed;
  }

  bool SyntaxError(int32_t top) {
    if (terminal < 0) {
      parser->ReportError(lookaheadLocation, "syntax error");
      return false;
    }
    std::vector<int32_t> expected;
    const LalrState& state = tables.states[size_t(top)];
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
    std::vector<Value*> pending;
    auto visit = [&](const ValueRef& value) {
      if (value && !value->seen) {
        value->seen = true;
        pending.push_back(value.get());
      }
    };
    auto visit_stack = [&](Stack& stack) {
      for (Entry& entry : stack) {
        if (entry.value) visit(entry.value);
        else dispose(entry.node);
      }
    };
    visit_stack(base);
    for (Branch& branch : branches) visit_stack(branch.own);
    visit_stack(lastDeleted.own);
    for (ValueRef& token : splitTokens) visit(token);
    if (terminal >= 0) dispose(lookahead);
    while (!pending.empty()) {
      Value* value = pending.back();
      pending.pop_back();
      if (value->consumed) continue;
      dispose(value->node);
      value->node = nullptr;
      for (ValueRef& child : value->children) visit(child);
    }
  }

  tcParser* parser;
  const TemplateGrammar& grammar;
  const LalrTables& tables;
  Stack base;                     // the single stack, or the entries split stacks share
  std::vector<Branch> branches;   // the split stacks; none while one stack runs
  size_t low = 0;                 // the lowest common entry a split stack has taken
  Branch lastDeleted{0, {}};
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
  dispose(root);
  root = nullptr;
  error = "";
  return GlrParser(this).Run();
}

}  // namespace tmpl
