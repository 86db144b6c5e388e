// The tokens of page templates, numbered as the grammar's terminals.
#pragma once

#include <cstdint>

namespace tmpl {

enum Token : int32_t {
  END = 0,
  ARRAY = 258, COMMENT, ELSE, ELSEIF, EXIT, EXPR, FOREACH, FOREACHCONTINUE, FOREACHSTOP, GLOBAL, IF, ITEM,
  ITERATOR, TNT, TNTA, TNTE, NAME, PARAM, ASSIGN, VALUE, WHILE, WHILECONTINUE, WHILESTOP, TARN,
  COMPRESSWHITESPACE, OUTPUT, ON, OFF, EVAL,
  IDENTIFIER = 287, NUMBER, WHITESPACE, TEXT, EMPTY_END /* "/>" */, END_OPEN /* "</" */,
  DQ = '"', AMP = '&', SQ = '\'', COLON = ':', SEMICOLON = ';', LT = '<', EQUALS = '=', GT = '>',
};

// A keyword row: token, length, lower-case name.
struct TemplateKeyword {
  int32_t token;
  int32_t length;
  const char* name;
};

class tcKeywordLookup {
public:
  virtual ~tcKeywordLookup() = default;
  // The keyword spelled by text (any letter case; length -1: up to the NUL), or null.
  static const TemplateKeyword* Lookup(const char* text, int32_t length);
};

}  // namespace tmpl
