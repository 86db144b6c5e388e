// The expression compiler of template tags: operands, operators by precedence
// climbing, groups and function calls, written as postfix bytecode.
#include "template/Expression.h"

#include <cstring>

#include "framework/Dictionary.h"
#include "framework/Hash.h"
#include "framework/Opcodes.h"
#include "framework/Segment.h"

namespace tmpl {

namespace {

// Ids of the operators that have no opcode of their own, kept above every id the table pairs with
// an opcode.
constexpr int32_t kGroupId = 32;
constexpr int32_t kIncrementId = 33;
constexpr int32_t kDecrementId = 34;
// The first engine version whose expressions may use ++ and --.
constexpr int32_t kIncrementVersion = 0x10009;

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name(char c) { return is_letter(c) || is_digit(c) || c == '_'; }
bool is_quote(char c) { return c == '"' || c == '\''; }

const char* skip_white(const char* at, const char* end) {
  while (at < end && is_white(*at)) at++;
  return at;
}

const char* word_end(const char* at, const char* end) {
  while (at < end && is_name(*at)) at++;
  return at;
}

// The closing quote of the text opening at `at`, or null.
const char* closing_quote(const char* at, const char* end) {
  // The opener's own character closes the text unless a backslash stands right before it: in
  // 'it\'s' the middle quote is skipped and the last one closes.
  for (const char* p = at + 1; p < end; p++)
    if (*p == *at && p[-1] != '\\') return p;
  return nullptr;
}

bool same_word(const char* a, int32_t length, const char* word) {
  // Lengths must match exactly, so AND never matches a prefix of a longer word such as ANDROID;
  // letters compare without case.
  return int32_t(std::strlen(word)) == length && compare_nocase(a, word, uint32_t(length)) == 0;
}

}  // namespace

// Looked up by name, ASCII letters without case.
static const TemplateOperator operators[] = {
    {"+", 3, 0, true, Op_add},        {"-", 3, 1, true, Op_sub},          {"$", 3, 2, true, Op_cat},
    {"BITAND", 3, 3, true, Op_bitand}, {"BITOR", 3, 4, true, Op_bitor},   {"BITXOR", 3, 5, true, Op_bitxor},
    {"BITOC", 3, 6, false, Op_bitoc},  {"BITSL", 3, 7, true, Op_bitsl},   {"BITSR", 3, 8, true, Op_bitsr},
    {"/", 4, 9, true, Op_div},        {"*", 4, 10, true, Op_mul},         {"MOD", 4, 28, true, Op_mod},
    {"AND", 1, 11, true, Op_and},     {"OR", 1, 12, true, Op_or},         {"IN", 2, 13, true, Op_in},
    {"CIN", 2, 14, true, Op_cin},     {"EIN", 2, 15, true, Op_ein},       {"ECIN", 2, 16, true, Op_ecin},
    {"EQ", 2, 17, true, Op_eq},       {"NE", 2, 18, true, Op_ne},         {"GE", 2, 19, true, Op_ge},
    {"LE", 2, 20, true, Op_le},       {"LT", 2, 21, true, Op_lt},         {"GT", 2, 22, true, Op_gt},
    {"ROUNDS", 5, 25, true, Op_rounds}, {"ROUNDF", 5, 26, true, Op_roundf}, {"CRYPT", 5, 27, true, Op_crypt},
    {"POW", 5, 30, true, Op_pow},     {"NOT", 6, 23, false, Op_not},      {"ISNULL", 6, 31, false, Op_isnull},
    {"(", 7, kGroupId, false, 0},     {"++", 8, kIncrementId, false, 0},  {"--", 8, kDecrementId, false, 0},
};

static const TemplateOperator* find_operator(const char* name, int32_t length) {
  // A linear scan of the table; ROUND on its own is taken as ROUNDS.
  for (const auto& op : operators)
    if (same_word(name, length, op.name)) return &op;
  if (same_word(name, length, "ROUND")) return find_operator("ROUNDS", 6);
  return nullptr;
}

ExternalFunctionLookup::ExternalFunctionLookup(TnProgram* program, Fetch fetch, Dictionary* names)
    : program::FunctionManager(names, 8), program(program), fetch(fetch) {}

program::Function* ExternalFunctionLookup::Find(const char* name, int32_t length) {
  // Functions already declared here are returned first, so the engine is asked for each name only
  // once.
  if (program::Function* known = program::FunctionManager::Find(name, length)) return known;
  const BuiltinFunction* builtin = fetch ? fetch(program, name, length) : nullptr;
  if (!builtin) return nullptr;
  // The engine's function is declared as external and given the engine's parameters in order, with
  // how each is passed; a failed declaration skips the loop and returns null.
  program::Function* function = Declare(name, length, program::Function_External);
  for (int32_t i = 0; function && i < builtin->parameterCount; i++) {
    const BuiltinParameter& parameter = builtin->parameters[i];
    function->AddParameter(parameter.byReference, parameter.name, parameter.nameLength);
  }
  return function;
}

// Without a segment the code starts in a new one at position 0; with one it continues at the given
// position.
ExpressionCompiler::ExpressionCompiler(SegmentManager* segments, Dictionary* names,
                                       program::FunctionManager* functions, ExternalFunctionLookup* lookup,
                                       const char* text, int32_t length, Segment* segment, int32_t position,
                                       int32_t version)
    : segments(segments),
      names(names),
      functions(functions),
      lookup(lookup),
      segment(segment ? segment : segments->NewSegment()),
      position(segment ? position : 0),
      text(text),
      length(length),
      defaultAliasId(names->Add("", 0)),
      version(version) {
  // The failure is kept as the error, so Compile refuses to run.
  if (defaultAliasId < 0) error = "Unable to store variable";
}

bool ExpressionCompiler::Fail(const String& text) {
  error = text;
  return false;
}

void ExpressionCompiler::Emit(uint16_t opcode) { position = segment->WriteInt16(position, opcode); }

void ExpressionCompiler::Emit(uint16_t opcode, int32_t operand) {
  Emit(opcode);
  position = segment->WriteInt32(position, operand);
}

bool ExpressionCompiler::Compile() { return error.length == 0 && Run(); }

// The operator at `at`, or null; '+' or '-' before a digit or '.' where an
// operand is due is a sign (the caller asks with its own rule).
const TemplateOperator* ExpressionCompiler::PeekOperator(const char* at, const char* end,
                                                                     int32_t* size) const {
  if (at >= end) return nullptr;
  char c = *at;
  // A doubled + or - is always read as ++ or --, so 1--1 stops at the -- instead of reading a
  // minus and a negative number.
  if ((c == '+' || c == '-') && at + 1 < end && at[1] == c) {
    *size = 2;
    return find_operator(at, 2);
  }
  // strchr also finds the terminating null of its set, so a zero byte has to be excluded on its
  // own.
  if (std::strchr("$(*/+-", c) && c != '\0') {
    *size = 1;
    return find_operator(at, 1);
  }
  if (is_letter(c)) {
    // The whole word is looked up, and its length is reported even when it names no operator.
    const char* stop = word_end(at, end);
    *size = int32_t(stop - at);
    return find_operator(at, *size);
  }
  return nullptr;
}

// Quoted texts are skipped; the brackets met on the way are remembered, so a
// later scan from one of them, or over it, takes the remembered closer.
const char* ExpressionCompiler::ClosingBracket(const char* from, const char* end) {
  // Allocated once per compiler with one entry per byte of the text; -1 marks a bracket whose
  // closer is still unknown.
  if (closers.empty()) closers.assign(size_t(length), -1);
  std::vector<const char*> open;
  // For f(a[1]) scanned from the '(' at offset 1: '(' and '[' are pushed, ']' at 5 records
  // closers[3] = 5, and ')' at 6 records closers[1] = 6 and, with nothing left open, is returned.
  // A later scan from the '[' finds 5 at once.
  for (const char* p = from; p < end; p++) {
    if (is_quote(*p)) {
      p = closing_quote(p, end);
      if (!p) return nullptr;
    } else if (*p == '(' || *p == '[') {
      int32_t known = closers[size_t(p - text)];
      if (known < 0) {
        open.push_back(p);
        continue;
      }
      // A remembered closer at or past end lies outside this range, so the bracket counts as
      // unclosed here.
      if (text + known >= end) return nullptr;
      if (open.empty()) return text + known;
      p = text + known;
    } else if (*p == ')' || *p == ']') {
      // A closer matches the innermost open bracket of either kind, so callers that need ')' check
      // the character they get back.
      closers[size_t(open.back() - text)] = int32_t(p - text);
      open.pop_back();
      if (open.empty()) return p;
    }
  }
  return nullptr;
}

// Elements nest references in references, each of which looks for a dot
// over all its text: past a few bytes the dots are found by a table made once.
const char* ExpressionCompiler::FirstDot(const char* from, const char* end) {
  if (end - from < 64) return static_cast<const char*>(std::memchr(from, '.', size_t(end - from)));
  if (dots.empty()) {
    dots.resize(size_t(length) + 1);
    dots[size_t(length)] = length;
    // dots[i] is the offset of the first '.' at or after i: for a.b the table is 1, 1, 3, 3, the
    // last entry being the length.
    for (int32_t i = length - 1; i >= 0; i--) dots[size_t(i)] = text[i] == '.' ? i : dots[size_t(i) + 1];
  }
  const char* dot = text + dots[size_t(from - text)];
  // The table's dot may lie beyond this range's end, which counts as none.
  return dot < end ? dot : nullptr;
}

// The whole text is a range. Each step begins something, pushing the frame
// that waits for it, or resumes the innermost frame once what it began is done.
bool ExpressionCompiler::Run() {
  Next next;
  bool ok = BeginRange(text, text + length, false, &next);
  // The loop ends only when a step fails; success returns from inside it once no frame is left.
  while (ok) {
    if (next == Next::Unary) {
      ok = BeginUnary(&next);
      continue;
    }
    if (frames.empty()) return true;
    switch (frames.back()) {
      case Frame::Sequence: ok = ResumeSequence(&next); break;
      case Frame::Unary: ok = ResumeUnary(&next); break;
      case Frame::Call: ok = Arguments(&next); break;
      case Frame::Reference: ok = Elements(&next); break;
    }
  }
  return false;
}

void ExpressionCompiler::Pop() {
  // Frames of each kind live in their own vector, and frames alone records their order, so the
  // matching vector is popped along with it.
  switch (frames.back()) {
    case Frame::Sequence: sequences.pop_back(); break;
    case Frame::Unary: unaries.pop_back(); break;
    case Frame::Call: calls.pop_back(); break;
    case Frame::Reference: references.pop_back(); break;
  }
  frames.pop_back();
}

// A range: white space alone compiles to nothing, else it is an operand
// sequence; a group's ends with the position past its ')'.
bool ExpressionCompiler::BeginRange(const char* begin, const char* end, bool group, Next* next) {
  at = skip_white(begin, end);
  *next = Next::Resume;
  // An all-white range pushes no frame and emits nothing, so an empty expression compiles to no
  // code.
  if (at == end) return true;
  frames.push_back(Frame::Sequence);
  sequences.push_back({end, nullptr, 0, group});
  // The operands of this range may not read past its end.
  limit = end;
  *next = Next::Unary;
  return true;
}

// A sequence after an operand: the operator waiting for it is written, then
// the next two-operand operator above the floor takes its right operand.
bool ExpressionCompiler::ResumeSequence(Next* next) {
  // For 1 * 2 + 3 the outer sequence (floor 0) takes * at level 4 and pushes one with floor 4 for
  // its right operand. That one meets + (level 3, not above 4) and pops without taking it; the
  // outer then emits * and takes +. The code is 1 2 * 3 +, and equal levels likewise run left to
  // right.
  SequenceFrame& sequence = sequences.back();
  const char* end = sequence.end;
  if (sequence.pending) Emit(sequence.pending->opcode);
  sequence.pending = nullptr;
  *next = Next::Resume;
  at = skip_white(at, end);
  // A null byte ends the sequence just as the range's end does.
  if (at == end || *at == '\0') {
    // A group's range ended at its ')', so reading goes on after it.
    if (sequence.group) at = end + 1;
    Pop();
    return true;
  }
  int32_t size = 0;
  const TemplateOperator* op = PeekOperator(at, end, &size);
  if (op && (op->id == kIncrementId || op->id == kDecrementId) && version < kIncrementVersion)
    return Fail("Invalid operator found in expression");
  if (!op || !op->binary) return Fail("Found additional argument '" + String(at, 1) + "' while looking for operator");
  // An operator at or below the floor belongs to an enclosing sequence and is left unread for it.
  if (op->level <= sequence.floor) {
    Pop();
    return true;
  }
  at += size;
  // sequence is not used after the push below, which may move the vector it refers to.
  sequence.pending = op;
  frames.push_back(Frame::Sequence);
  sequences.push_back({end, nullptr, op->level, false});
  limit = end;
  *next = Next::Unary;
  return true;
}

// An operand, or a one-operand operator with the operand it takes: only the
// operand itself when the next operator is below its level, else also the next
// operator and those above its level.
bool ExpressionCompiler::BeginUnary(Next* next) {
  const char* end = limit;
  at = skip_white(at, end);
  if (at == end) return Fail("Argument expected in Expression");
  int32_t size = 0;
  const TemplateOperator* op = PeekOperator(at, end, &size);
  // A single + or - before a digit or '.' is a number's sign, not an operator.
  bool sign = op && (*at == '+' || *at == '-') && size == 1 && at + 1 < end && (is_digit(at[1]) || at[1] == '.');
  if (!op || sign) return Operand(next);
  // ++ and -- are never accepted before an operand; only the message depends on the version.
  if (op->id == kIncrementId || op->id == kDecrementId) {
    if (version < kIncrementVersion) return Fail("Invalid operator found in expression");
    return Fail("Invalid Operator '" + String(op->name) + "' Found in Expression");
  }
  if (op->id == kGroupId) {
    // "(" expression ")": one operand; an empty group has no operand.
    const char* close = ClosingBracket(at, end);
    if (!close || *close != ')') return Fail("Mismatched Parenetheses in Expression");
    if (skip_white(at + 1, close) == close) return Fail("Argument expected in Expression");
    return BeginRange(at + 1, close, true, next);
  }
  if (op->binary) return Fail("Argument expected in Expression");
  at += size;
  frames.push_back(Frame::Unary);
  unaries.push_back({end, op, nullptr, true});
  *next = Next::Unary;
  return true;
}

bool ExpressionCompiler::ResumeUnary(Next* next) {
  UnaryFrame& unary = unaries.back();
  if (unary.following) {
    Emit(unary.following->opcode);
    unary.first = false;
  }
  const char* after = skip_white(at, unary.end);
  int32_t size = 0;
  const TemplateOperator* following = PeekOperator(after, unary.end, &size);
  // The first following operator binds into the operand when its level is at least the unary's,
  // later ones only when above it. BITOC (level 3) in BITOC a + b - c takes + b and leaves - to
  // the enclosing sequence, giving a b + BITOC c -. NOT (level 6) is above every two-operand
  // operator, so it takes its operand alone.
  if (following && following->binary &&
      (unary.first ? following->level >= unary.op->level : following->level > unary.op->level)) {
    at = after + size;
    unary.following = following;
    limit = unary.end;
    frames.push_back(Frame::Sequence);
    sequences.push_back({unary.end, nullptr, following->level, false});
    *next = Next::Unary;
    return true;
  }
  Emit(unary.op->opcode);
  Pop();
  *next = Next::Resume;
  return true;
}

bool ExpressionCompiler::Operand(Next* next) {
  const char* end = limit;
  char c = *at;
  *next = Next::Resume;
  // A word followed directly by any other character, as in a+1, is an error: a name needs white
  // space before an operator.
  if (is_letter(c)) {
    const char* stop = word_end(at, end);
    char after = stop < end ? *stop : '\0';
    if (after == '(') return Call(next);
    if (after == '.' || after == ':' || after == '[' || after == '\0' || is_white(after)) return Reference(next);
    return Fail("Invalid Argument '" + String(stop, 1) + "' in Expression");
  }
  if (is_digit(c) || c == '.' || c == '+' || c == '-') return Number();
  if (is_quote(c)) return Quoted();
  return Fail("Invalid Argument '" + String(at, 1) + "' Found in expression");
}

bool ExpressionCompiler::Number() {
  const char* start = at;
  if (*at == '+' || *at == '-') at++;
  while (at < limit && (is_digit(*at) || *at == '.')) at++;
  return Constant(start, int32_t(at - start));
}

// The text between the quotes, a backslash before a quote dropped.
bool ExpressionCompiler::Quoted() {
  const char* close = closing_quote(at, limit);
  if (!close) return Fail("Mismatched Quotes found in Expression");
  String value;
  for (const char* p = at + 1; p < close; p++) {
    // Only a backslash before a quote is dropped: 'it\'s' gives it's, while any other backslash
    // stays.
    if (*p == '\\' && p + 1 < close && is_quote(p[1])) continue;
    value.Append(p, 1);
  }
  at = close + 1;
  return Constant(value.CStr(), value.length);
}

bool ExpressionCompiler::Constant(const char* text, int32_t size) {
  int32_t id = names->Add(text, size);
  if (id < 0) return Fail("Unable to find variable");
  Emit(Op_pushc, id);
  return true;
}

// A variable, a member path ("name:member") and elements ("name[expression]"),
// or a database field.
bool ExpressionCompiler::Reference(Next* next) {
  const char* end = limit;
  const char* start = at;
  const char* stop = at;
  // The reference spans names, dots, colons and whole bracket groups, so index expressions are
  // skipped here and compiled later by Elements.
  while (stop < end && (is_name(*stop) || *stop == '.' || *stop == ':' || *stop == '[')) {
    if (*stop != '[') {
      stop++;
      continue;
    }
    const char* close = ClosingBracket(stop, end);
    if (!close) return Fail("Mismatched Parentheses found in Expression");
    stop = close + 1;
  }
  at = stop;

  // d.field, database.field, alias.d.field, alias.database.field
  const char* dot = FirstDot(start, stop);
  // For t.d.price the first word t is no database word and the second, d, is, so the alias is t
  // and the field price, both ids following pushdc; d.price takes the default alias instead.
  if (dot) {
    auto is_database = [](const char* word, const char* word_stop) {
      int32_t size = int32_t(word_stop - word);
      return same_word(word, size, "d") || same_word(word, size, "database");
    };
    const char* field = nullptr;
    const char* alias_end = nullptr;
    if (is_database(start, dot)) {
      field = dot + 1;
    } else {
      const char* second = FirstDot(dot + 1, stop);
      if (second && is_database(dot + 1, second)) {
        field = second + 1;
        alias_end = dot;
      }
    }
    if (field) {
      int32_t alias = alias_end ? names->Add(start, int32_t(alias_end - start)) : defaultAliasId;
      int32_t name = names->Add(field, int32_t(stop - field));
      if (alias < 0 || name < 0) return Fail("Unable to store variable");
      Emit(Op_pushdc);
      position = segment->WriteInt32(position, alias);
      position = segment->WriteInt32(position, name);
      return true;
    }
  }

  const char* base_end = start;
  while (base_end < stop && (is_name(*base_end) || *base_end == '.')) base_end++;
  int32_t id = names->Add(start, int32_t(base_end - start));
  if (id < 0) return Fail("Unable to store variable");
  Emit(Op_pushnc, id);
  frames.push_back(Frame::Reference);
  references.push_back({stop, base_end, nullptr});
  return Elements(next);
}

// A reference's members and elements, each element's expression a range.
bool ExpressionCompiler::Elements(Next* next) {
  ReferenceFrame& reference = references.back();
  // Resumed after an element's range: the element is applied and the scan goes on past its ']'.
  if (reference.close) {
    Emit(Op_elem);
    reference.p = reference.close + 1;
    reference.close = nullptr;
  }
  const char* stop = reference.stop;
  // For a:b[i] the base a is already pushed; here b is pushed and applied as a member, then i is
  // compiled as an element and applied, giving pushnc a, pushc b, memb, pushnc i, elem.
  for (const char*& p = reference.p; p < stop;) {
    if (*p == ':') {
      const char* member_end = word_end(p + 1, stop);
      if (member_end > p + 1) {
        int32_t member = names->Add(p + 1, int32_t(member_end - p - 1));
        if (member < 0) return Fail("Unable to store variable");
        Emit(Op_pushc, member);
        Emit(Op_memb);
      }
      p = member_end;
    } else if (*p == '[') {
      reference.close = ClosingBracket(p, stop);
      return BeginRange(p + 1, reference.close, false, next);
    } else {
      p++;
    }
  }
  at = stop;
  Pop();
  *next = Next::Resume;
  return true;
}

// name(arguments): the program's function or one the engine knows, called with
// exactly its number of arguments.
bool ExpressionCompiler::Call(Next* next) {
  const char* name_end = word_end(at, limit);
  String name(at, int32_t(name_end - at));
  const char* close = ClosingBracket(name_end, limit);
  if (!close || *close != ')') return Fail("Mismatched Parentheses found in Expression");

  // The program's own functions come first; an engine function is imported into the program's
  // manager before use.
  program::Function* function = functions->Find(name.CStr(), name.length);
  if (!function && lookup) {
    function = lookup->Find(name.CStr(), name.length);
    if (function && (function->flags & program::Function_External)) function = functions->Import(function);
  }
  if (!function) return Fail("Unable to find function '" + name + "'");
  frames.push_back(Frame::Call);
  calls.push_back({at, name_end, close, name_end + 1, name_end + 1, function, 0, false});
  return Arguments(next);
}

// The arguments lie between the call's top-level commas, each compiled as a range.
bool ExpressionCompiler::Arguments(Next* next) {
  CallFrame& call = calls.back();
  bool compiled = call.reading;
  call.reading = false;
  // On resume, call.p still stands on the comma or ')' that ended the argument, so the argument is
  // counted there before the scan moves on.
  for (;; call.p++) {
    const char* p = call.p;
    bool last = p == call.close;
    if (compiled) {
      compiled = false;
      call.count++;
    } else {
      if (!last && *p != ',') {
        // Quoted texts and bracket groups are skipped whole, so their commas do not split
        // arguments.
        if (is_quote(*p) || *p == '(' || *p == '[') {
          const char* skip = is_quote(*p) ? closing_quote(p, call.close) : ClosingBracket(p, call.close);
          if (!skip) return Fail(is_quote(*p) ? "Mismatched Quotes found in Expression"
                                               : "Mismatched Parentheses found in Expression");
          call.p = skip;
        }
        continue;
      }
      bool empty = skip_white(call.piece, p) == p;
      // An empty argument before a comma is refused; f() has an empty piece at its ')' and gets
      // zero arguments.
      if (empty && !last) return Fail("Argument expected in Expression");
      if (!empty) {
        call.reading = true;
        return BeginRange(call.piece, p, false, next);
      }
    }
    if (last) break;
    call.piece = p + 1;
  }
  int32_t expected = int32_t(call.function->parameters.Count());
  // The count must equal the parameter count: f(1) for a two-parameter f fails with "Function 'f'
  // is defined with 2 parameters and was called with 1".
  if (call.count != expected) {
    String message = "Function '" + String(call.name, int32_t(call.nameEnd - call.name)) + "' is defined with ";
    message += int(expected);
    message += " parameters and was called with ";
    message += int(call.count);
    return Fail(message);
  }
  // Each argument was compiled in order, so their values are already pushed; the call names the
  // function by its index.
  Emit(Op_call, call.function->index);
  at = call.close + 1;
  Pop();
  *next = Next::Resume;
  return true;
}

}  // namespace tmpl
