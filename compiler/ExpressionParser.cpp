/*
 * Turns the tokens of one brace expression, fed one at a time to Token, into calls on the Parser.
 * Operand text builds up in pendingText while pendingKind records what it is: a name, dotted name,
 * number, sign, member or inline text. FlushOperand hands that operand over when an operator, a
 * parenthesis, whitespace or the end token arrives. Operators go straight to HandleOperator, and
 * operandSeen decides whether a '-' opens a signed number and whether an operator is flagged as
 * prefix. InlineCall gathers the text of an inline call for BeginCall and compiles each nested
 * bracket expression by feeding a nested Tokenizer back through Token.
 */
#include "compiler/ExpressionParser.h"

#include "compiler/Parser.h"
#include "compiler/Tokenizer.h"
#include "framework/VariableHash.h"

namespace compiler {

namespace {

// True only when the length bytes of text equal the whole NUL-terminated word; e.g. "--" against
// "-" stops with i at 1, not 2, and an empty text never matches a non-empty word.
bool is_token(const char* text, int32_t length, const char* word) {
  int32_t i = 0;
  while (i < length && word[i] && text[i] == word[i]) i++;
  return i == length && !word[i];
}

}  // namespace

// The minus entry is looked up once, for the case where whitespace turns a pending sign back into
// an operator.
ExpressionParser::ExpressionParser(Parser* parser) : parser(parser), minus(lookup.Find("-", 1)) {
  if (!minus) parser->Report<Diag::OperatorNotIdentified>("-");
}

// With no operand seen, a following '-' is read as the sign of a number.
void ExpressionParser::Reset() {
  operandSeen = 0;
  ClearOperand();
}

void ExpressionParser::ClearOperand() {
  pendingText.Truncate(0);
  pendingKind = Pending_None;
  dotCount = 0;
}

int32_t ExpressionParser::Token(int32_t kind, const char* text, int32_t length, Tokenizer* tokenizer,
                                int32_t* state) {
  switch (kind) {
    case Token_Identifier:
      if (pendingKind == Pending_Sign) return Unexpected(text, length, tokenizer, state);
      return Identifier(text, length);
    case Token_SingleQuote:
      return SingleQuoted(tokenizer);
    case Token_Operator:
      return OperatorToken(text, length, tokenizer, state);
    case Token_Number:
      // A second number token while a number is pending is the part after the decimal point, so it
      // completes the literal at once: "1", ".", "5" gives FloatOperand("1.5").
      if (pendingKind == Pending_Number) {
        pendingText.Append(text, length);
        return FlushOperand();
      }
      pendingText.Append(text, length);
      // After a sign, "-" and "3" join into the number "-3"; after a name or dotted name the
      // digits only extend it.
      if (pendingKind == Pending_None || pendingKind == Pending_Sign) pendingKind = Pending_Number;
      return 0;
    case Token_OpenParen:
      return OpenParen(text, length, tokenizer, state);
    case Token_CloseParen:
      return CloseParen();
    case Token_Dot:
      return Dot();
    case Token_Whitespace:
      // A sign followed by whitespace is not part of a number, so the remembered '-' goes to the
      // Parser as the minus operator with no flags.
      if (pendingKind == Pending_Sign) {
        ClearOperand();
        operandSeen = 0;
        int32_t result = parser->HandleOperator(int32_t(minus->id), minus->precedence, minus->arity,
                                                minus->operatorClass, 0);
        if (result) return result;
      }
      // Whitespace does not end inline-call text; any other pending operand is flushed.
      return pendingKind == Pending_InlineText ? 0 : FlushOperand();
    case Token_Unterminated:
      return FlushOperand();
    default:
      return Unexpected(text, length, tokenizer, state);
  }
}

int32_t ExpressionParser::Identifier(const char* text, int32_t length) {
  if (pendingKind == Pending_None) {
    // A word that names an operator is handed over as one, except the two obsolete ones, which are
    // reported.
    if (const OperatorEntry* op = lookup.Find(text, length)) {
      if (op->id == Op_Fmt || op->id == Op_Substr)
        return parser->Report<Diag::ObsoleteOperator>(text_piece(op->name, int32_t(op->length)));
      operandSeen = 0;
      return parser->HandleOperator(int32_t(op->id), op->precedence, op->arity, op->operatorClass, 0);
    }
    pendingText.Assign(text, length);
    pendingKind = Pending_Name;
    return 0;
  }
  pendingText.Append(text, length);
  // A name continued after a dot, as in "a", ".", "b", goes back from DottedName to Name; member
  // and inline text keep their kind.
  if (pendingKind != Pending_Member && pendingKind != Pending_InlineText) pendingKind = Pending_Name;
  return 0;
}

int32_t ExpressionParser::OperatorToken(const char* text, int32_t length, Tokenizer* tokenizer,
                                        int32_t* state) {
  // '-' is a sign only with nothing pending and no operand just ended.
  if (is_token(text, length, "-") && pendingKind == Pending_None && !operandSeen) {
    pendingText.Assign(text, length);
    pendingKind = Pending_Sign;
    return 0;
  }
  if (int32_t result = FlushOperand()) return result;
  // An operator that comes before any operand is flagged Operator_Prefix (2).
  int32_t flags = operandSeen ? 0 : 2;
  if (is_token(text, length, "]")) {
    const char* next;
    int32_t nextLength;
    // A "]" followed by a dot starts an inline call; the bracket is flagged Operator_NoInstruction
    // (1), and the call text is read right after the bracket is handled.
    if (tokenizer->PeekToken(&next, &nextLength) == Token_Dot) {
      pendingKind = Pending_InlineBracket;
      flags |= 1;
    }
  }
  const OperatorEntry* op = lookup.Find(text, length);
  if (!op)
    return parser->Report<Diag::OperatorNotIdentified>(text_piece(text, length));
  if (int32_t result = parser->HandleOperator(int32_t(op->id), op->precedence, op->arity,
                                              op->operatorClass, flags))
    return result;
  // InlineCall consumes tokens up to the call's closing parenthesis, and its result counts as an
  // operand.
  if (pendingKind == Pending_InlineBracket) {
    ClearOperand();
    int32_t result = InlineCall(tokenizer, 0, state);
    ClearOperand();
    operandSeen = 1;
    return result;
  }
  // Op_Member makes the next identifier a member, which FlushOperand passes as a constant; ++ and
  // -- leave operandSeen as it was, so in "a++-1" the '-' still subtracts.
  if (op->id == Op_Member) pendingKind = Pending_Member;
  // A closing bracket ends an operand, so "a[1]-1" subtracts instead of
  // reading "-1" as a signed number.
  if (op->id == Op_CloseBracket) operandSeen = 1;
  else if (op->id != Op_Increment && op->id != Op_Decrement) operandSeen = 0;
  return 0;
}

int32_t ExpressionParser::OpenParen(const char* text, int32_t length, Tokenizer* tokenizer,
                                    int32_t* state) {
  int32_t result = 0;
  // A pending name becomes a function call, a pending member cannot take parentheses, and with
  // nothing pending the parenthesis only groups.
  switch (pendingKind) {
    case Pending_Member:
      result = parser->Report<Diag::MemberBeforeParenthesis>();
      break;
    case Pending_Name:
      result = parser->BeginCall(pendingText.data, pendingText.length, 0);
      break;
    case Pending_InlineText:
      // Inside inline-call text, parentheses are copied and counted in depth.
      pendingText.AppendChar('(');
      depth++;
      return 0;
    case Pending_DottedName:
    case Pending_Number:
      // An operand cannot be followed directly by a parenthesis.
      return Unexpected(text, length, tokenizer, state);
    default:
      result = parser->OpenParenthesis();
      break;
  }
  ClearOperand();
  return result;
}

int32_t ExpressionParser::CloseParen() {
  // In inline-call text, the ')' that brings depth back to 0 ends the text, which FlushOperand
  // passes to BeginCall as raw; more ')' than '(' is reported.
  if (pendingKind == Pending_InlineText) {
    pendingText.AppendChar(')');
    if (--depth < 0) return parser->Report<Diag::InlineParenthesisUnmatched>();
    if (depth == 0) {
      parser->SetRawValue(0);
      return FlushOperand();
    }
    return 0;
  }
  int32_t result = FlushOperand();
  if (result == 0) result = parser->CloseParenthesis();
  // A closed group is an operand, so "(a)-1" subtracts.
  operandSeen = 1;
  return result;
}

int32_t ExpressionParser::Dot() {
  int32_t result = 0;
  switch (pendingKind) {
    // A leading dot starts a number such as ".5", which FlushOperand writes as "0.5".
    case Pending_None:
      pendingKind = Pending_Number;
      break;
    case Pending_Name:
    case Pending_DottedName:
      pendingKind = Pending_DottedName;
      // Only the offsets of the first two dots in the name are kept; dotCount still counts every
      // dot.
      if (dotCount < 2) dotPositions[dotCount] = pendingText.length;
      break;
    case Pending_InlineBracket:
      // "]" then "." enters the dot form of an inline call, switching the Parser to raw values
      // with depth reset.
      pendingKind = Pending_InlineDot;
      parser->SetRawValue(1);
      depth = 0;
      break;
    case Pending_InlineDot:
      result = parser->Report<Diag::InlineDotTwice>();
      break;
    // A pending number keeps its kind here, so the dot becomes its decimal point and dotCount
    // later selects FloatOperand.
    default:
      break;
  }
  dotCount++;
  pendingText.AppendChar('.');
  return result;
}

int32_t ExpressionParser::SingleQuoted(Tokenizer* tokenizer) {
  // The line is taken before scanning so that an unclosed quote is reported where it opened;
  // returning 2 stops the file.
  int32_t line = parser->CurrentLine();
  const char* text;
  int32_t length;
  int32_t found = tokenizer->ScanUntilChar(&text, &length, '\'', '\\');
  if (found == Token_End || found == Token_CloseBrace) {
    parser->ReportAt<Diag::SingleQuoteNotClosed>(line, nullptr);
    return 2;
  }
  // Token_Other means the scan ended on the closing quote, which is included in text and dropped
  // here.
  if (found == Token_Other) length--;  // the closing quote
  operandSeen = 1;
  return parser->StringOperand(text, length);
}

int32_t ExpressionParser::FlushOperand() {
  int32_t result = 0;
  int32_t kind = pendingKind;
  switch (kind) {
    case Pending_DottedName:
    case Pending_Name: {
      // Escapes join bytes into a name; the backslashes themselves go.
      int32_t kept = 0;
      // E.g. "a\-b" becomes "a-b" before its scope is parsed.
      for (int32_t i = 0; i < pendingText.length; i++)
        if (pendingText.data[i] != '\\') pendingText.data[kept++] = pendingText.data[i];
      pendingText.Truncate(kept);
      const char* name;
      const char* alias;
      int32_t nameLength, aliasLength;
      int32_t scope = int32_t(parse_scope(pendingText.data, pendingText.length, &name, &nameLength,
                                          &alias, &aliasLength));
      result = parser->VariableOperand(name, nameLength, scope, alias, aliasLength, pendingText.data,
                                       pendingText.length);
      // A variable without a scope raises a warning when pedantic warnings cover scopes, else an
      // error when pedantic errors do; the warning wins when both are set.
      if (result == 0 && scope == int32_t(VariableScope::None)) {
        if (parser->PedanticWarnings() & Pedantic_Scope)
          result = parser->Report<Diag::UnscopedVariable>(pendingText);
        else if (parser->PedanticErrors() & Pedantic_Scope)
          result = parser->Report<Diag::UnscopedVariableError>(pendingText);
      }
      break;
    }
    case Pending_Number:
      if (dotCount == 0) {
        result = parser->IntegerOperand(pendingText.data, pendingText.length);
      } else {
        // ".5" becomes "0.5" and "-.5" becomes "-0.5"; a number without a dot goes to
        // IntegerOperand as written.
        if (pendingText.data[0] == '.') pendingText.Prepend("0", 1);
        else if (pendingText.length > 1 && pendingText.data[0] == '-' && pendingText.data[1] == '.')
          pendingText = String("-0") + (pendingText.data + 1);
        result = parser->FloatOperand(pendingText.data, pendingText.length);
      }
      break;
    case Pending_Member:
      result = parser->ConstantOperand(pendingText.data, pendingText.length);
      break;
    case Pending_InlineDot:
      // "]" and "." with no call text after them end up here.
      result = parser->Report<Diag::UnparseableInlineCall>();
      break;
    case Pending_InlineText:
      result = parser->BeginCall(pendingText.data, pendingText.length, 1);
      break;
    default:
      break;
  }
  ClearOperand();
  // Kinds DottedName through Name, in enum order, mark an operand as just ended, which makes a
  // following '-' binary.
  if (kind >= Pending_DottedName && kind <= Pending_Name) operandSeen = 1;
  return result;
}

int32_t ExpressionParser::Unexpected(const char* text, int32_t length, Tokenizer* tokenizer,
                                     int32_t* state) {
  // The expression is abandoned: the Parser's expression and attribute state are reset before the
  // error is reported.
  parser->ResetExpression();
  parser->EndAttributeExpression();
  parser->Report<Diag::UnexpectedToken>(text_piece(text, length));
  ClearOperand();
  operandSeen = 0;
  parser->SetRawValue(0);
  const char* skipped;
  int32_t skippedLength;
  int32_t kind;
  // Everything up to the closing brace, or the end of input, is skipped.
  do {
    kind = tokenizer->NextToken(&skipped, &skippedLength);
  } while (kind != Token_CloseBrace && kind != Token_End);
  *parser->ValueModeFlag() = 0;
  // The token after the brace should be the double quote that closes the attribute value; anything
  // else is reported as well.
  kind = tokenizer->NextToken(&skipped, &skippedLength);
  if (kind != Token_DoubleQuote)
    parser->Report<Diag::UnexpectedAfterExpression>(text_piece(skipped, skippedLength));
  *state = 4;
  // The caller gets 0, with *state set to 4.
  return 0;
}

int32_t ExpressionParser::InlineCall(Tokenizer* tokenizer, int32_t number, int32_t* state) {
  const char* text;
  int32_t length;
  // The call must begin with a dot after the bracket; raw values stay on while the call text is
  // gathered, and each early exit turns them off.
  if (tokenizer->NextToken(&text, &length) != Token_Dot)
    return parser->Report<Diag::InlineCallWithoutDot>();
  parser->SetRawValue(1);
  String call;
  // The function name, up to and including its '('.
  for (;;) {
    // Tokens are copied up to and including the '('; an empty token at the brace or end means the
    // input ran out.
    int32_t kind = tokenizer->NextToken(&text, &length);
    if (kind == Token_CloseBrace || kind == Token_End) {
      parser->SetRawValue(0);
      if (length == 0) return parser->Report<Diag::InlineCallAtEnd>();
      return parser->Report<Diag::UnexpectedInInlineCall>(text_piece(text, length));
    }
    call.Append(text, length);
    if (kind == Token_OpenParen) break;
  }
  // level counts nested parentheses inside the arguments; bracket holds the call-text offset of
  // the latest '[' or -1.
  int32_t level = 0;
  int32_t bracket = -1;
  for (;;) {
    int32_t kind = tokenizer->NextToken(&text, &length);
    if (kind == Token_CloseBrace || kind == Token_End) {
      parser->SetRawValue(0);
      return parser->Report<Diag::InlineCallNotClosed>();
    }
    // Single-quoted text is copied with its quotes and escapes, so parentheses inside it are not
    // counted.
    if (kind == Token_SingleQuote) {
      int32_t line = parser->CurrentLine();
      call.Append(text, length);
      int32_t found = tokenizer->ScanUntilChar(&text, &length, '\'', '\\');
      if (found == Token_End || found == Token_CloseBrace) {
        parser->SetRawValue(0);
        parser->ReportAt<Diag::SingleQuoteNotClosed>(line, nullptr);
        return 2;
      }
      call.Append(text, length);
      continue;
    }
    if (kind == Token_OpenParen) {
      level++;
    } else if (kind == Token_CloseParen) {
      // The ')' at level 0 closes the call, and the whole text, e.g. "f(1, 2)", goes to BeginCall
      // as raw.
      if (level-- == 0) {
        call.Append(text, length);
        parser->SetRawValue(0);
        return parser->BeginCall(call.data, call.length, 1);
      }
    } else if (kind == Token_Operator && is_token(text, length, "[")) {
      // The offset is taken before the '[' is appended, so bracket + 1 is the first byte inside
      // it.
      bracket = call.length;
    } else if (kind == Token_Operator && is_token(text, length, "]") && bracket >= 0) {
      const char* next;
      int32_t nextLength;
      if (tokenizer->PeekToken(&next, &nextLength) == Token_Dot) {
        // A nested inline call: its file expression is compiled here, its
        // result lands in a global that the outer call text names.
        String inner(call.data + bracket + 1, call.length - bracket - 1);
        // E.g. for call text "f(x, [a" bracket is 5 and inner is "a", which is compiled through
        // Token like any expression and closed with Token_Unterminated.
        Tokenizer nested(inner.data, inner.length, 0);
        *nested.ValueMode() = 1;
        const char* piece;
        int32_t pieceLength;
        int32_t pieceKind;
        int32_t result = 0;
        // Cleared so that a '-' leading the bracket expression is read as a sign.
        operandSeen = 0;
        while (result == 0 && (pieceKind = nested.NextToken(&piece, &pieceLength)) != Token_End)
          result = Token(pieceKind, piece, pieceLength, &nested, state);
        if (result == 0) result = Token(Token_Unterminated, nullptr, 0, &nested, state);
        if (result) return result;
        // Once compiled, the bracket expression's operand is dropped from the Parser.
        parser->DropOperand();
        // The '[' and its contents leave the call text, replaced by a reference to the numbered
        // global, e.g. "f(x,  g.tarn_internal_0 ".
        call.Truncate(bracket);
        String global("tarn_internal_");
        global += number;
        call += " g.";
        call += global;
        call += " ";
        // The nested call after the dot is read with the next number; its result is then popped
        // into that global, scope 1, and dropped, and raw values resume for the outer text.
        result = InlineCall(tokenizer, number + 1, state);
        if (result) return result;
        int32_t index = parser->VariableIndex(global.data, global.length, 1);
        parser->EmitVariableAccess(1, index, 1, -1, 0);
        parser->DropOperand();
        parser->SetRawValue(1);
        number++;
        // The ']' itself is not copied, and a later '[' starts a new nested expression.
        bracket = -1;
        continue;
      }
    }
    call.Append(text, length);
  }
}

}  // namespace compiler
