// LALR(1) construction: LR(0) item sets, lookaheads spread from kernel items
// (spontaneous and propagated), then each state's actions with its most common
// reduction as the default.
#include "template/Lalr.h"

#include <algorithm>
#include <bitset>
#include <map>
#include <utility>

namespace tmpl {

namespace {

// Terminal numbers must stay below kProbe, so a real lookahead never sets the probe bit.
constexpr int32_t kMaxTerminals = 63;
// Bit 63 of the 64-bit sets. When it survives a closure, the lookahead flows on from the kernel
// item instead of arising in that state.
constexpr int32_t kProbe = 63;  // the stand-in lookahead that marks propagation
using Lookahead = std::bitset<64>;

// An LR(0) item: a rule and the position of its dot. The ordering lets sorted kernels serve as map
// keys, so equal item sets share one state.
struct Item {
  int32_t rule;
  int32_t dot;
  bool operator<(const Item& other) const { return rule != other.rule ? rule < other.rule : dot < other.dot; }
  bool operator==(const Item& other) const { return rule == other.rule && dot == other.dot; }
};

class Builder {
public:
  // byLhs lists each nonterminal's rules by number. FIRST sets are computed once, here, before any
  // state is built.
  Builder(int32_t terminals, int32_t symbols, std::vector<GrammarRule> rules)
      : terminals(terminals), symbols(symbols), rules(std::move(rules)), byLhs(size_t(symbols)) {
    for (int32_t r = 0; r < int32_t(this->rules.size()); r++) byLhs[size_t(this->rules[size_t(r)].lhs)].push_back(r);
    ComputeFirst();
  }

  // The order matters: lookaheads need the states and transitions, and actions need the
  // lookaheads.
  LalrTables Build() {
    BuildStates();
    SpreadLookaheads();
    LalrTables tables;
    tables.terminals = terminals;
    tables.rules = rules;
    for (size_t s = 0; s < kernels.size(); s++) tables.states.push_back(Actions(s));
    // Rule 0 is "$accept -> top_level END": from state 0 on top_level, then on terminal 0.
    tables.finalState = Goto(Goto(0, rules[0].rhs[0]), 0);
    return tables;
  }

private:
  bool IsTerminal(int32_t symbol) const { return symbol < terminals; }

  // Iterates until nothing changes. Each terminal's FIRST is itself. A rule adds the FIRST of its
  // right-side symbols up to and including the first one that cannot vanish; if all can vanish (or
  // there are none), its left side is nullable.
  void ComputeFirst() {
    nullable.assign(size_t(symbols), false);
    first.assign(size_t(symbols), Lookahead());
    for (int32_t t = 0; t < terminals; t++) first[size_t(t)].set(size_t(t));
    for (bool changed = true; changed;) {
      changed = false;
      for (const GrammarRule& rule : rules) {
        Lookahead before = first[size_t(rule.lhs)];
        bool was_nullable = nullable[size_t(rule.lhs)];
        bool all_nullable = true;
        for (int32_t symbol : rule.rhs) {
          first[size_t(rule.lhs)] |= first[size_t(symbol)];
          if (!nullable[size_t(symbol)]) {
            all_nullable = false;
            break;
          }
        }
        if (all_nullable) nullable[size_t(rule.lhs)] = true;
        changed |= before != first[size_t(rule.lhs)] || was_nullable != nullable[size_t(rule.lhs)];
      }
    }
  }

  // FIRST of rhs[from..] and whether all of it can vanish.
  std::pair<Lookahead, bool> FirstOf(const std::vector<int32_t>& rhs, size_t from) const {
    Lookahead set;
    for (size_t i = from; i < rhs.size(); i++) {
      set |= first[size_t(rhs[i])];
      if (!nullable[size_t(rhs[i])]) return {set, false};
    }
    return {set, true};
  }

  // Items grow while the loop runs; indexing by position rather than by iterator keeps this valid.
  // added ensures each nonterminal's rules enter once, which also stops left recursion.
  std::vector<Item> Closure(std::vector<Item> items) const {
    std::vector<bool> added(size_t(symbols), false);
    for (size_t i = 0; i < items.size(); i++) {
      const GrammarRule& rule = rules[size_t(items[i].rule)];
      if (size_t(items[i].dot) >= rule.rhs.size()) continue;
      int32_t next = rule.rhs[size_t(items[i].dot)];
      if (IsTerminal(next) || added[size_t(next)]) continue;
      added[size_t(next)] = true;
      for (int32_t r : byLhs[size_t(next)]) items.push_back({r, 0});
    }
    return items;
  }

  int32_t Goto(int32_t state, int32_t symbol) const {
    auto found = transitions.find({state, symbol});
    return found == transitions.end() ? -1 : found->second;
  }

  // State 0's kernel is the single item "rule 0, dot 0". New kernels are appended and processed
  // when the loop reaches them. order keeps symbols in first-seen order, so state numbers are the
  // same on every build.
  void BuildStates() {
    std::map<std::vector<Item>, int32_t> known;
    kernels.push_back({{0, 0}});
    known[kernels[0]] = 0;
    for (size_t s = 0; s < kernels.size(); s++) {
      std::vector<Item> closure = Closure(kernels[s]);
      std::map<int32_t, std::vector<Item>> moves;
      std::vector<int32_t> order;
      for (const Item& item : closure) {
        const GrammarRule& rule = rules[size_t(item.rule)];
        if (size_t(item.dot) >= rule.rhs.size()) continue;
        int32_t symbol = rule.rhs[size_t(item.dot)];
        if (!moves.count(symbol)) order.push_back(symbol);
        moves[symbol].push_back({item.rule, item.dot + 1});
      }
      for (int32_t symbol : order) {
        std::vector<Item> kernel = moves[symbol];
        // Sorting makes a kernel reached by two paths compare equal to the kernel already known.
        std::sort(kernel.begin(), kernel.end());
        auto [at, fresh] = known.try_emplace(kernel, int32_t(kernels.size()));
        if (fresh) kernels.push_back(kernel);
        transitions[{int32_t(s), symbol}] = at->second;
      }
    }
  }

  // LR(1) closure of items with lookahead sets.
  std::vector<std::pair<Item, Lookahead>> Closure1(const std::vector<std::pair<Item, Lookahead>>& kernel) const {
    std::vector<std::pair<Item, Lookahead>> items(kernel);
    std::map<Item, size_t> index;
    for (size_t i = 0; i < items.size(); i++) index[items[i].first] = i;
    std::vector<size_t> work;
    for (size_t i = 0; i < items.size(); i++) work.push_back(i);
    while (!work.empty()) {
      size_t i = work.back();
      work.pop_back();
      const GrammarRule& rule = rules[size_t(items[i].first.rule)];
      size_t dot = size_t(items[i].first.dot);
      if (dot >= rule.rhs.size() || IsTerminal(rule.rhs[dot])) continue;
      auto [set, vanishes] = FirstOf(rule.rhs, dot + 1);
      if (vanishes) set |= items[i].second;
      for (int32_t r : byLhs[size_t(rule.rhs[dot])]) {
        Item item{r, 0};
        auto found = index.find(item);
        if (found == index.end()) {
          index[item] = items.size();
          items.push_back({item, set});
          work.push_back(items.size() - 1);
        } else if ((items[found->second].second | set) != items[found->second].second) {
          items[found->second].second |= set;
          work.push_back(found->second);
        }
      }
    }
    return items;
  }

  // Gives each kernel item a closure holding only the probe. Real bits that turn up are
  // spontaneous lookaheads of the target kernel item; a surviving probe records that the source's
  // lookaheads propagate there. Propagation then repeats until no set grows.
  void SpreadLookaheads() {
    // (state, kernel item position) -> lookahead
    lookaheads.resize(kernels.size());
    for (size_t s = 0; s < kernels.size(); s++) lookaheads[s].assign(kernels[s].size(), Lookahead());
    std::vector<std::vector<std::vector<std::pair<int32_t, size_t>>>> propagate(kernels.size());
    for (size_t s = 0; s < kernels.size(); s++) {
      propagate[s].resize(kernels[s].size());
      for (size_t k = 0; k < kernels[s].size(); k++) {
        Lookahead probe;
        probe.set(kProbe);
        for (const auto& [item, set] : Closure1({{kernels[s][k], probe}})) {
          const GrammarRule& rule = rules[size_t(item.rule)];
          if (size_t(item.dot) >= rule.rhs.size()) continue;
          // BuildStates made a transition for every symbol after a dot in a closure, so the target
          // and the moved item both exist.
          int32_t target = Goto(int32_t(s), rule.rhs[size_t(item.dot)]);
          Item moved{item.rule, item.dot + 1};
          size_t position = size_t(std::find(kernels[size_t(target)].begin(), kernels[size_t(target)].end(), moved) -
                                   kernels[size_t(target)].begin());
          Lookahead spontaneous = set;
          spontaneous.reset(kProbe);
          lookaheads[size_t(target)][position] |= spontaneous;
          if (set.test(kProbe)) propagate[s][k].push_back({target, position});
        }
      }
    }
    for (bool changed = true; changed;) {
      changed = false;
      for (size_t s = 0; s < kernels.size(); s++)
        for (size_t k = 0; k < kernels[s].size(); k++)
          for (auto [target, position] : propagate[s][k]) {
            Lookahead& into = lookaheads[size_t(target)][position];
            if ((into | lookaheads[s][k]) != into) {
              into |= lookaheads[s][k];
              changed = true;
            }
          }
    }
  }

  // Shifts fill byTerminal and gotos fill gotoOn. Completed items give reductions; rule 0 is left
  // out because acceptance goes through finalState.
  LalrState Actions(size_t s) {
    LalrState state;
    state.byTerminal.resize(size_t(terminals));
    state.gotoOn.assign(size_t(symbols - terminals), -1);
    std::vector<std::pair<Item, Lookahead>> kernel;
    for (size_t k = 0; k < kernels[s].size(); k++) kernel.push_back({kernels[s][k], lookaheads[s][k]});
    std::vector<std::pair<Item, Lookahead>> items = Closure1(kernel);

    // Reductions in rule order, each with its lookaheads.
    std::map<int32_t, Lookahead> reductions;
    bool shifts_terminal = false;
    for (const auto& [item, set] : items) {
      const GrammarRule& rule = rules[size_t(item.rule)];
      if (size_t(item.dot) < rule.rhs.size()) {
        int32_t symbol = rule.rhs[size_t(item.dot)];
        int32_t target = Goto(int32_t(s), symbol);
        if (IsTerminal(symbol)) {
          state.byTerminal[size_t(symbol)].shift = target;
          shifts_terminal = true;
        } else {
          state.gotoOn[size_t(symbol - terminals)] = target;
        }
      } else if (item.rule != 0) {
        reductions[item.rule] |= set;
      }
    }
    // With no reductions, the state is defaulted only if it shifts nothing, which leaves gotos
    // alone.
    if (reductions.empty()) {
      state.defaulted = !shifts_terminal;
      return state;
    }
    // A state with one reduction and no shift needs no lookahead at all.
    if (reductions.size() == 1 && !shifts_terminal) {
      state.defaultRule = reductions.begin()->first;
      state.defaulted = true;
      return state;
    }
    // The map visits rules in number order, so each terminal's reduction list starts with its
    // lowest rule.
    for (const auto& [rule, set] : reductions)
      for (int32_t t = 0; t < terminals; t++)
        if (set.test(size_t(t))) state.byTerminal[size_t(t)].reductions.push_back(rule);

    // The most common reduction (where no shift and no lower rule takes the terminal)
    // becomes the default; conflicted terminals keep their explicit actions.
    auto chosen = [](const LalrState::Action& action) {
      return action.shift < 0 && !action.reductions.empty() ? action.reductions.front() : -1;
    };
    // Ties keep the earlier rule, since count must exceed best. For example, if rule 5 is chosen
    // on three terminals and rule 7 on one, 5 becomes the default, its three entries are cleared
    // and rule 7's entry stays.
    int32_t best = 0;
    for (const auto& [rule, set] : reductions) {
      int32_t count = 0;
      for (const LalrState::Action& action : state.byTerminal) count += chosen(action) == rule;
      if (count > best) {
        best = count;
        state.defaultRule = rule;
      }
    }
    // Only entries whose single action is the default are cleared. Shift-reduce and reduce-reduce
    // entries stay for the GLR driver.
    for (LalrState::Action& action : state.byTerminal)
      if (action.reductions.size() == 1 && chosen(action) == state.defaultRule) action.reductions.clear();
    // A state is defaulted when no terminal has an explicit action left.
    state.defaulted = std::all_of(state.byTerminal.begin(), state.byTerminal.end(), [](const LalrState::Action& a) {
      return a.shift < 0 && a.reductions.empty();
    });
    return state;
  }

  int32_t terminals;
  int32_t symbols;
  std::vector<GrammarRule> rules;
  std::vector<std::vector<int32_t>> byLhs;
  std::vector<bool> nullable;
  std::vector<Lookahead> first;
  std::vector<std::vector<Item>> kernels;
  std::map<std::pair<int32_t, int32_t>, int32_t> transitions;
  std::vector<std::vector<Lookahead>> lookaheads;
};

}  // namespace

LalrTables build_lalr(int32_t terminals, int32_t symbols, std::vector<GrammarRule> rules) {
  static_assert(kMaxTerminals <= kProbe);
  return Builder(terminals, symbols, std::move(rules)).Build();
}

}  // namespace tmpl
