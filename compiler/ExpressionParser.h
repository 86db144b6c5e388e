// Assembles the operands and operators of a brace expression and hands them
// to the compiler parser's expression operations.
#pragma once

#include <cstdint>

#include "compiler/OperatorLookup.h"
#include "framework/String.h"

namespace compiler {

class Parser;
class Tokenizer;

class ExpressionParser {
public:
  explicit ExpressionParser(Parser* parser);
  virtual ~ExpressionParser() = default;

  void Reset();
  void ClearOperand();
  // One token of the expression; kind 16 ends it. Returns 0, 1 after an
  // error was reported, or 2 to stop the file.
  int32_t Token(int32_t kind, const char* text, int32_t length, Tokenizer* tokenizer, int32_t* state);

private:
  enum Pending : int32_t {
    Pending_None = 0,
    Pending_DottedName = 1,
    Pending_Number = 2,
    Pending_Sign = 3,
    Pending_Member = 4,
    Pending_Name = 5,
    Pending_InlineBracket = 6,
    Pending_InlineDot = 7,
    Pending_InlineText = 8,
  };

  int32_t Identifier(const char* text, int32_t length);
  int32_t OperatorToken(const char* text, int32_t length, Tokenizer* tokenizer, int32_t* state);
  int32_t OpenParen(const char* text, int32_t length, Tokenizer* tokenizer, int32_t* state);
  int32_t CloseParen();
  int32_t Dot();
  int32_t SingleQuoted(Tokenizer* tokenizer);
  int32_t FlushOperand();
  int32_t Unexpected(const char* text, int32_t length, Tokenizer* tokenizer, int32_t* state);
  int32_t InlineCall(Tokenizer* tokenizer, int32_t number, int32_t* state);

  Parser* parser;
  OperatorLookup lookup;
  const OperatorEntry* minus;
  int32_t operandSeen = 0;
  int32_t pendingKind = Pending_None;
  int32_t dotCount = 0;
  int32_t dotPositions[2] = {0, 0};
  String pendingText;
  int32_t depth = 0;
};

}  // namespace compiler
