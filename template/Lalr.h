// LALR(1) tables for a context-free grammar, with the default reductions of
// the classic parser generators; conflicts are kept, for a GLR driver.
#pragma once

#include <cstdint>
#include <vector>

namespace tmpl {

// Symbols 0 .. terminals-1 are terminals (0 is the end of input); the rest nonterminals.
struct GrammarRule {
  int32_t lhs;
  std::vector<int32_t> rhs;
};

// One state's actions. A shift is the target state; a reduction the rule.
struct LalrState {
  struct Action {
    int32_t shift = -1;                  // target state, or -1
    std::vector<int32_t> reductions;     // rules, in rule order
  };
  std::vector<Action> byTerminal;        // explicit actions, indexed by terminal
  std::vector<int32_t> gotoOn;           // indexed by nonterminal - terminals; -1 none
  int32_t defaultRule = -1;              // used when the terminal has no explicit action
  bool defaulted = false;                // no explicit action at all: reduce without lookahead
};

struct LalrTables {
  int32_t terminals = 0;
  int32_t finalState = -1;               // reached by shifting the end of input
  std::vector<GrammarRule> rules;        // rule 0: accept -> start END
  std::vector<LalrState> states;
};

// Builds the tables; rule 0 must be the accepting rule.
LalrTables build_lalr(int32_t terminals, int32_t symbols, std::vector<GrammarRule> rules);

}  // namespace tmpl
