// The value of one tag attribute, kept until the tag is complete, and the
// list of such slots that a tag fills.
#pragma once

#include <cstdint>

#include "compiler/Diagnostics.h"
#include "framework/String.h"

namespace compiler {

class CompilerParser;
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

// The scopes a variable name can carry, as plain numbers (the values of
// VariableScope) for the compiler's int fields.
enum ScopeNumber : int32_t {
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
  // The slot's collector, taken when it has none.
  StringOutput* Collector();

  int32_t ParseVariable(Parser* parser, const char* text, int32_t length);
  // Checks a literal index step, dropping trailing non-digits; 1 after
  // keeping error 118 when no positive integer remains.
  int32_t CheckIndex(PathStep* step);

  // Filters: the text without braces and outer white space (braced tells
  // whether braces were there), and the kind named by a type slot.
  bool FilterText(const char** text, int32_t* length, int32_t* braced);
  int32_t FilterType() const;

  // Writers of the slot's code; each returns 0, or 1 after a failed path
  // step (its diagnostic stays on the slot).
  int32_t Emit(CompilerParser* parser, int32_t pop, int32_t readOnly, int32_t reference);
  int32_t EmitPath(CompilerParser* parser, const char* path, int32_t length, int32_t readOnly,
                   int32_t* count);
  int32_t EmitPathStep(CompilerParser* parser, PathStep* step, int32_t readOnly);
  int32_t EmitVariable(CompilerParser* parser);
  // A braced filter text as a string constant; unbraced text is an error.
  int32_t SetFilterConstant(CompilerParser* parser);
  // The filter by its type (FilterType): 0 compiles it as a variable
  // reference into the slot's code, 1 keeps it as a constant; 1 after an
  // error.
  int32_t CompileFilterValue(CompilerParser* parser, int32_t type, int32_t braced);
  // Reports the kept diagnostic, once; 1 when it counts as an error.
  int32_t ReportKept(Parser* parser);

  bool IsEmpty() const { return !text && constant == -1 && !code; }
  // Back to the state of a fresh slot; the diagnostic goes too.
  void Empty();
  // Whether Empty would change nothing.
  bool Fresh() const {
    return IsEmpty() && !path && !line && valueKind == Value_String && !diagnostic && !message.data;
  }
  // Keeps a diagnostic of the list, its holes filled, to be reported later.
  template <Diag Id, class... Pieces>
  void KeepDiagnostic(const Pieces&... pieces) {
    diagnostic = diagnostic_number(Id);
    message.Assign(diagnostic_message<Id>(pieces...));
  }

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

private:
  // The collector of the slot's last brace expression, emptied: a slot
  // takes one for nearly every tag, so it keeps the room for the next.
  StringOutput* spareCode = nullptr;
};

class AttributeList {
public:
  AttributeList(CompilerParser* parser, int32_t count, int32_t growth);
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
  // The highest slot that holds a value, or -1.
  int32_t Highest() const;
  // Whether slot i is named (not -1) and holds a value.
  bool Given(int32_t i) const { return i >= 0 && i < count && !values[i].IsEmpty(); }

  // Code of the slots (unnamed slots are -1); 0, or 1 after an error.
  int32_t EmitAll(int32_t end, int32_t start);
  int32_t EmitAssignment(int32_t value, int32_t target, int32_t index, int32_t member,
                         AttributeList* array, int32_t arrayCount);
  int32_t EmitReference(int32_t source, int32_t target, int32_t index, int32_t member,
                        AttributeList* array, int32_t arrayCount);
  int32_t EmitForHead(int32_t depth, int32_t label, int32_t index, int32_t first, int32_t next,
                      int32_t last, int32_t count, int32_t expression);
  int32_t EmitForeachHead(int32_t depth, int32_t label, int32_t iterator, int32_t array,
                          int32_t first, int32_t next, int32_t last, int32_t index, int32_t count);
  // The operands and the mail instruction of TnSMTP for block label.
  int32_t EmitSmtp(int32_t label);

private:
  int32_t EmitTargetPath(AttributeValue* target, int32_t index, int32_t member);

  String unused;
  CompilerParser* parser;
  int32_t count;
  AttributeValue* values;
  int32_t growth;
};

}  // namespace compiler
