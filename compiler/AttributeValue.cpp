/*
 * Holds each attribute of a tag while the tag is parsed, and the growable list of those slots. A
 * slot gets a constant id, a text, a parsed variable or a code collector through the Set and
 * BeginCode calls. A second value is refused: the call keeps a deferred diagnostic and returns 1,
 * and ReportKept later hands it to the parser. Empty resets a slot between tags and parks its
 * emptied collector for reuse. PathSteps splits a variable path into member and index steps.
 */
#include "compiler/AttributeValue.h"

#include <algorithm>
#include <utility>

#include "compiler/CompilerOutput.h"
#include "compiler/Parser.h"
#include "framework/Growth.h"
#include "framework/Hash.h"
#include "framework/VariableHash.h"

namespace compiler {

namespace {

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The lengths must match before the case-blind compare, so "variables" does not equal "variable".
bool equals_nocase(const String* text, const char* word, int32_t length) {
  return text->length == length && compare_nocase(text->data, word, uint32_t(length)) == 0;
}

}  // namespace

// Only trailing blanks are cut; leading blanks stay in the first step.
PathSteps::PathSteps(const char* text, int32_t length) : cursor(text), end(text + length) {
  while (end > cursor && is_blank(end[-1])) end--;
}

// For ":name[3]:other" the empty piece before the first ':' and the one between ']' and ':' are
// skipped, which yields "name", then "3" as an index, then "other".
bool PathSteps::Next(PathStep* step) {
  while (cursor < end) {
    const char* start = cursor;
    while (cursor < end && *cursor != ':' && *cursor != '[' && *cursor != ']') cursor++;
    int32_t length = int32_t(cursor - start);
    bool index = inBracket;  // the cut before this piece was '['
    // The cut character is consumed, and only '[' opens index mode, so both ']' and ':' end it.
    if (cursor < end) inBracket = *cursor++ == '[';
    if (length > 0) {
      *step = {start, length, index};
      return true;
    }
  }
  return false;
}

AttributeValue::~AttributeValue() {
  // Empty may move code into spareCode, so deleting spareCode afterwards frees both collectors.
  Empty();
  delete spareCode;
}

void AttributeValue::Empty() {
  delete text;
  text = nullptr;
  delete path;
  path = nullptr;
  if (code) {
    code->Reset();
    delete spareCode;
    // At most one spare is kept: any older spare is deleted before the reset collector replaces
    // it.
    spareCode = std::exchange(code, nullptr);
  }
  constant = -1;
  line = 0;
  // Fresh tests for exactly these values, so the two must change together.
  valueKind = Value_String;
  diagnostic = 0;
  if (message.data) message.Free();
}

// The diagnostic is cleared before reporting, so a second call returns 0.
int32_t AttributeValue::ReportKept(Parser* parser) {
  if (!diagnostic) return 0;
  int32_t id = diagnostic;
  diagnostic = 0;
  return parser->Report(id, message);
}

int32_t AttributeValue::SetConstant(int32_t id, int32_t kind) {
  // A constant or code already present blocks the value; a text does not.
  if (constant != -1 || code) {
    KeepDiagnostic<Diag::AttributeTwice>();
    return 1;
  }
  constant = id;
  valueKind = kind;
  return 0;
}

int32_t AttributeValue::SetText(const char* value, int32_t length, int32_t kind) {
  // Only an earlier text blocks a new text.
  if (text) {
    KeepDiagnostic<Diag::AttributeTwice>();
    return 1;
  }
  text = new String(value, length);
  valueKind = kind;
  return 0;
}

int32_t AttributeValue::SetVariable(Parser* parser, const char* value, int32_t length, int32_t kind) {
  if (constant != -1 || code) {
    // A duplicate here keeps NameTwice rather than AttributeTwice.
    KeepDiagnostic<Diag::NameTwice>();
    return 1;
  }
  valueKind = kind;
  return ParseVariable(parser, value, length);
}

StringOutput* AttributeValue::BeginCode(int32_t kind) {
  if (constant != -1 || code) {
    KeepDiagnostic<Diag::AttributeTwice>();
    // Callers must check for null before writing code.
    return nullptr;
  }
  valueKind = kind;
  return Collector();
}

StringOutput* AttributeValue::Collector() {
  // The spare collector is reused before a new one is allocated.
  if (!code) code = spareCode ? std::exchange(spareCode, nullptr) : new StringOutput();
  return code;
}

int32_t AttributeValue::ParseVariable(Parser* parser, const char* value, int32_t length) {
  int32_t nameLength = 0;
  // The name stops at ':', '[' or a blank; in "count:a[2]" the name is "count" and the path is
  // ":a[2]".
  while (nameLength < length && value[nameLength] != ':' && value[nameLength] != '[' &&
         !is_blank(value[nameLength]))
    nameLength++;
  delete path;
  path = nullptr;
  // If the name stops at a blank, no path is kept and the rest of the text is dropped.
  if (nameLength < length && !is_blank(value[nameLength]))
    path = new String(value + nameLength, length - nameLength);

  const char* name = value;
  const char* aliasText = nullptr;
  int32_t aliasLength = 0;
  int32_t result = 0;
  // A localized token takes the whole text as its name, path part included.
  if (valueKind == Value_LocalizedToken) {
    name = value;
    nameLength = length;
    scope = Scope_LocalizedToken;
  } else {
    const char* scoped;
    int32_t scopedLength;
    scope = int32_t(parse_scope(value, nameLength, &scoped, &scopedLength, &aliasText, &aliasLength));
    name = scoped;
    nameLength = scopedLength;
  }
  if (scope == Scope_None) {
    std::string_view whole = text_piece(value, length);
    // When the warning and error bits are both set, only the warning is kept; either way the
    // result is 1.
    if (parser->PedanticWarnings() & Pedantic_Scope) {
      KeepDiagnostic<Diag::UnscopedVariable>(whole);
      result = 1;
    } else if (parser->PedanticErrors() & Pedantic_Scope) {
      KeepDiagnostic<Diag::UnscopedVariableError>(whole);
      result = 1;
    }
  }
  constant = parser->VariableIndex(name, nameLength, scope);
  if (scope == Scope_Database) {
    // Scope 3 names no variable table: the index is the alias's string constant.
    alias = parser->VariableIndex(aliasText ? aliasText : "", aliasLength, Scope_Database);
  }
  return result;
}

// Only trailing non-digits are dropped: "12abc" becomes "12", and "007" passes. "00", "abc" and
// "a1" are rejected because no digit is left, the digits are all zero, or a non-digit stays
// inside.
int32_t AttributeValue::CheckIndex(PathStep* step) {
  int32_t length = step->length;
  while (length > 0 && !is_digit(step->text[length - 1])) length--;
  bool positive = length > 0;
  bool nonzero = false;
  for (int32_t i = 0; i < length && positive; i++) {
    positive = is_digit(step->text[i]);
    nonzero = nonzero || step->text[i] != '0';
  }
  if (!positive || !nonzero) {
    KeepDiagnostic<Diag::IndexNotPositive>();
    return 1;
  }
  step->length = length;
  return 0;
}

bool AttributeValue::FilterText(const char** filter, int32_t* length, int32_t* braced) {
  if (!text) {
    KeepDiagnostic<Diag::FilterInvalid>();
    return false;
  }
  const char* start = text->data;
  const char* end = start + text->length;
  *braced = text->length >= 2 && start[0] == '{' && end[-1] == '}';
  if (*braced) {
    start++;
    end--;
  }
  while (start < end && is_blank(*start)) start++;
  while (end > start && is_blank(end[-1])) end--;
  *filter = start;
  *length = int32_t(end - start);
  return true;
}

int32_t AttributeValue::FilterType() const {
  // With no text, a fully empty slot reads as expression (1); a constant or code gives 2.
  if (!text) return (constant == -1 && !code) ? 1 : 2;
  if (equals_nocase(text, "variable", 8)) return 0;
  if (equals_nocase(text, "expression", 10)) return 1;
  return 2;
}

AttributeList::AttributeList(CompilerParser* parser, int32_t count, int32_t growth)
    : parser(parser), count(count), values(new AttributeValue[count]), growth(growth) {}

AttributeList::~AttributeList() { delete[] values; }

AttributeValue* AttributeList::Slot(int32_t i) {
  if (i < 0) return nullptr;
  if (i >= count) {
    // The list grows to at least i + 1 slots; with count 4 and i 9 it gets max(10,
    // grown_capacity(4, growth)).
    int32_t grown = std::max(i + 1, grown_capacity(count, growth));
    auto* moved = new AttributeValue[grown];
    for (int32_t k = 0; k < count; k++) {
      AttributeValue& from = values[k];
      AttributeValue& to = moved[k];
      to.line = from.line;
      to.constant = from.constant;
      // The owned pointers are nulled in the old slots, so delete[] below does not free what the
      // new slots now own.
      to.code = std::exchange(from.code, nullptr);
      to.message = std::move(from.message);
      to.valueKind = from.valueKind;
      to.diagnostic = from.diagnostic;
      to.scope = from.scope;
      to.alias = from.alias;
      to.text = std::exchange(from.text, nullptr);
      to.path = std::exchange(from.path, nullptr);
    }
    delete[] values;
    values = moved;
    count = grown;
  }
  return &values[i];
}

int32_t AttributeList::Highest() const {
  int32_t i = count - 1;
  while (i >= 0 && values[i].IsEmpty()) i--;
  return i;
}

void AttributeList::Prepare(int32_t needed) {
  // The list is grown first. Every slot, even those beyond count, is then emptied, and slots that
  // are already fresh are skipped.
  if (needed > count) Slot(needed - 1);
  for (int32_t k = 0; k < count; k++)
    if (!values[k].Fresh()) values[k].Empty();
}

bool AttributeList::AnyEmpty(int32_t needed) {
  for (int32_t k = 0; k < needed && k < count; k++)
    if (values[k].IsEmpty()) return true;
  // A list shorter than needed also counts as having an empty slot; needed of zero or less gives
  // false.
  return needed > count;
}

}  // namespace compiler
