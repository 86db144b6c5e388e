// The value of one tag attribute, kept until the tag is complete, and the
// list of such slots that a tag fills.
#pragma once

#include <cstdint>

#include "framework/String.h"

class Parser;
class StringOutput;

// How a slot's value is written.
enum ValueKind : int32_t {
  Value_Member = 0,
  Value_Index = 1,
  Value_Variable = 2,
  Value_LocalizedToken = 3,
  Value_ResolvedVariable = 4,
  Value_Flag = 5,
  Value_String = 6,
};

// The scopes a variable name can carry.
enum VariableScope : int32_t {
  Scope_Local = 0,
  Scope_Global = 1,
  Scope_System = 2,
  Scope_Database = 3,
  Scope_LocalizedToken = 4,
  Scope_None = 5,
};

// One step of a variable path: a member name or a literal array index.
struct PathStep {
  const char* text;
  int32_t length;
  bool index;
};

// Walks the steps of a path such as ":name[3]:other": members follow ':'
// (or stand first), indexes stand in brackets; trailing white space is ignored.
class PathSteps {
public:
  PathSteps(const char* text, int32_t length);
  bool Next(PathStep* step);

private:
  const char* cursor;
  const char* end;
  bool inBracket = false;
};

class AttributeValue {
public:
  AttributeValue() = default;
  AttributeValue(const AttributeValue&) = delete;
  AttributeValue& operator=(const AttributeValue&) = delete;
  virtual ~AttributeValue();

  // Each returns 0, or 1 after keeping a deferred diagnostic.
  int32_t SetConstant(int32_t id, int32_t kind);
  int32_t SetText(const char* text, int32_t length, int32_t kind);
  int32_t SetVariable(Parser* parser, const char* text, int32_t length, int32_t kind);
  // The collector that the code of a brace expression goes to, or null
  // after keeping a diagnostic.
  StringOutput* BeginCode(int32_t kind);

  int32_t ParseVariable(Parser* parser, const char* text, int32_t length);
  // Checks a literal index step, dropping trailing non-digits; 1 after
  // keeping error 118 when no positive integer remains.
  int32_t CheckIndex(PathStep* step);

  // Filters: the text without braces and outer white space (braced tells
  // whether braces were there), and the kind named by a type slot.
  bool FilterText(const char** text, int32_t* length, int32_t* braced);
  int32_t FilterType() const;

  bool IsEmpty() const { return !text && constant == -1 && !code; }
  // Back to the state of a fresh slot; the diagnostic goes too.
  void Empty();
  void KeepDiagnostic(int32_t id, const String& text);

  int32_t line = 0;
  int32_t constant = -1;
  StringOutput* code = nullptr;
  String message;
  int32_t valueKind = Value_String;
  int32_t diagnostic = 0;
  int32_t scope = Scope_Local;
  int32_t alias = -1;
  String* text = nullptr;
  String* path = nullptr;
};

class AttributeList {
public:
  AttributeList(Parser* parser, int32_t count, int32_t growth);
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;
  ~AttributeList();

  // Slot i, growing the list when needed; addresses of slots taken before
  // a growth do not survive it.
  AttributeValue* Slot(int32_t i);
  // Empties the list for a tag with count slots.
  void Prepare(int32_t count);
  // Whether any of the first count slots is empty.
  bool AnyEmpty(int32_t count);
  int32_t Count() const { return count; }
  int32_t Highest() const { return highest; }

private:
  String unused;
  Parser* parser;
  int32_t count;
  int32_t highest = -1;
  AttributeValue* values;
  int32_t growth;
};
