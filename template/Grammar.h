// The template grammar as the GLR driver sees it: its LALR tables and, per
// rule, the action that builds the tree.
#pragma once

#include <cstdint>
#include <vector>

#include "template/Lalr.h"
#include "template/Parser.h"

namespace tmpl {

// The symbols of one reduction: $1 is values[0].
struct Reduction {
  tcParser* parser;
  tcParseTree** values;
  int32_t count;
  tcParseTree*& operator[](int32_t i) { return values[i - 1]; }
};

using Action = tcParseTree* (*)(Reduction& r);

struct RuleAction {
  Action build;        // null for an error rule
  int32_t pushBack;    // the symbol (from 1) read again after the rule, or 0
  const char* error;   // the message of an error rule
};

struct TemplateGrammar {
  LalrTables tables;
  std::vector<RuleAction> actions;  // by rule
};

// Built on first use.
const TemplateGrammar& template_grammar();

// Terminal number of a token from the lexer, and a terminal's name in messages.
int32_t terminal_of(int32_t token);
const char* terminal_name(int32_t terminal);

}  // namespace tmpl
