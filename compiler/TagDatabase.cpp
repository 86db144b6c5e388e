// Code of the database tags: most push a fixed run of slots and write one
// instruction; filters and index expressions are compiled by their type.
#include <cstring>

#include "compiler/CompilerParser.h"
#include "framework/Opcodes.h"

namespace compiler {

namespace {

// The text of a FILTER_TYPE or EXPRESSION_TYPE value, empty for none.
String type_text(const AttributeValue* type) { return type->text ? *type->text : String(""); }

// A default written in place of an empty slot.
struct SlotDefault {
  int32_t slot;
  const char* text;
};

// One row per database tag that pushes slots 0 to pushed - 1 and writes a single opcode.
struct DatabaseRow {
  int32_t tag;
  int32_t pushed;  // slots 0 to pushed - 1
  int32_t opcode;
  int32_t minor;   // engine version the instruction needs, or 0
  SlotDefault fallback;
};

// Only SKIP and GO have a fallback: an empty slot 2 becomes "1". Rows with a minor value also call
// EmitVersion(1, minor).
const DatabaseRow databaseRows[] = {
  {Tag_Close, 1, Op_dbclose, 0, {-1, nullptr}},
  {Tag_Skip, 3, Op_dbskip, 0, {2, "1"}},
  {Tag_Go, 3, Op_dbgo, 0, {2, "1"}},
  {Tag_Primary, 3, Op_dbprimary, 0, {-1, nullptr}},
  {Tag_Find, 4, Op_dbfind, 0, {-1, nullptr}},
  {Tag_SetIndex, 3, Op_dbsetindex, 0, {-1, nullptr}},
  {Tag_Update, 2, Op_dbupdate, 0, {-1, nullptr}},
  {Tag_Delete, 2, Op_dbdelete, 0, {-1, nullptr}},
  {Tag_Undelete, 2, Op_dbundelete, 0, {-1, nullptr}},
  {Tag_Add, 2, Op_dbadd, 0, {-1, nullptr}},
  {Tag_Pack, 1, Op_dbpack, 0, {-1, nullptr}},
  {Tag_Reindex, 1, Op_dbreindex, 0, {-1, nullptr}},
  {Tag_Create, 4, Op_dbcreate, 0, {-1, nullptr}},
  {Tag_OpenView, 4, Op_dbopenview, 0, {-1, nullptr}},
  {Tag_CloseView, 2, Op_dbcloseview, 0, {-1, nullptr}},
  {Tag_Query, 3, Op_dbquery, 0, {-1, nullptr}},
  {Tag_Commit, 1, Op_dbcommit, 2, {-1, nullptr}},
  {Tag_Rollback, 1, Op_dbrollback, 2, {-1, nullptr}},
  {Tag_Transact, 1, Op_dbtransact, 5, {-1, nullptr}},
  {Tag_DbCommand, 3, Op_dbcommand, 5, {-1, nullptr}},
};

// Attributes a tag cannot do without: any one of the slots (all of them
// when every is set).
struct Requirement {
  int32_t tag;
  // Unused places hold -1, which the check skips.
  int32_t slots[3];
  bool every;
  PlainDiag error;
};

// A tag may have several rows, as CREATE does. They are checked in order and the first one that
// fails is reported.
const Requirement requirements[] = {
  {Tag_Open, {0, 1, -1}, true, Diag::OpenNeedsNameDatabase},
  {Tag_Primary, {0, 1, 2}, false, Diag::PrimaryNeedsNameViewIndex},
  {Tag_Create, {0, 1, -1}, true, Diag::CreateNeedsNameDatabase},
  {Tag_Create, {3, -1, -1}, true, Diag::CreateNeedsFields},
  {Tag_RevealStructure, {3, 1, -1}, false, Diag::RevealNeedsSource},
  {Tag_OpenView, {1, -1, -1}, true, Diag::OpenViewNeedsView},
  {Tag_Query, {1, -1, -1}, true, Diag::QueryNeedsQuery},
};

}  // namespace

int32_t CompilerParser::CompileDatabase() {
  CompleteFlag();
  for (const Requirement& need : requirements) {
    if (need.tag != currentTag) continue;
    bool any = false, all = true;
    for (int32_t slot : need.slots) {
      if (slot < 0) continue;
      any = any || Given(slot);
      all = all && Given(slot);
    }
    // Example: PRIMARY with every false passes if any of slots 0, 1 or 2 is given. OPEN with every
    // true needs both slots 0 and 1.
    if (need.every ? !all : !any) return Report(need.error);
  }
  if (currentTag == Tag_Open) {
    // Without slot 6, six slots go to Op_dbopen. With it, seven slots go to Op_dbopenf, which also
    // calls EmitVersion(1, 2).
    if (!Given(6)) return EmitSlotsAnd(6, Op_dbopen);
    int32_t result = EmitSlotsAnd(7, Op_dbopenf);
    return Worse(result, EmitVersion(1, 2));
  }
  if (currentTag == Tag_RevealStructure) {
    int32_t result = 0;
    // The view and the source of the structure follow the name.
    static const int32_t forms[2][3] = {{3, 3, Op_dbrevealdb}, {1, 1, Op_dbrevealagg}};
    for (const int32_t* form : forms) {
      if (!Given(form[0])) continue;
      for (int32_t slot : {0, 2, form[1]})
        result = Worse(result, attributes.Slot(slot)->Emit(this, 0, 0, 0));
      result = Worse(result, EmitOpcode(form[2]));
    }
    return result;
  }
  for (const DatabaseRow& row : databaseRows) {
    if (row.tag != currentTag) continue;
    // The default is set as a backslash-escaped string constant before the slots are pushed, so
    // the instruction always gets the value.
    if (row.fallback.slot >= 0 && !Given(row.fallback.slot))
      attributes.Slot(row.fallback.slot)
          ->SetConstant(ConstantId(row.fallback.text, int32_t(std::strlen(row.fallback.text)),
                                   Escape_Backslash),
                        Value_String);
    int32_t result = EmitSlotsAnd(row.pushed, row.opcode);
    if (row.minor) result = Worse(result, EmitVersion(1, row.minor));
    return result;
  }
  // Tags with no requirement that passes into a row, form or table entry end here.
  return Unimplemented(currentTag);
}

int32_t CompilerParser::CompileFilterSlot(int32_t filter, int32_t type) {
  // A FilterType of 2 is reported as an unknown type, quoting the type's text.
  int32_t kind = attributes.Slot(type)->FilterType();
  if (kind == 2) return Report<Diag::UnknownFilterType>(type_text(attributes.Slot(type)));
  AttributeValue* value = attributes.Slot(filter);
  const char* text;
  int32_t length, braced;
  // When the value yields no filter text, the diagnostic the value kept is reported instead.
  if (!value->FilterText(&text, &length, &braced)) return value->ReportKept(this);
  int32_t result = value->CompileFilterValue(this, kind, braced);
  // A diagnostic kept during compilation is still reported, even when compilation returned 0.
  if (value->diagnostic) result = Worse(result, value->ReportKept(this));
  // A braced variable filter computes the name of the variable to read.
  if (kind == 0 && braced) value->valueKind = Value_ResolvedVariable;
  return result;
}

int32_t CompilerParser::CompileFilterTag() {
  enum { Name, View, Filter, Type };
  int32_t result = 0;
  if (Given(Filter)) {
    AttributeValue* value = attributes.Slot(Filter);
    const char* text;
    int32_t length, braced;
    // An empty filter text empties the slot instead of compiling it. Only NAME, VIEW and FILTER
    // are pushed; TYPE only chooses how the filter compiles.
    if (value->FilterText(&text, &length, &braced) && length == 0) value->Empty();
    else result = CompileFilterSlot(Filter, Type);
    if (result) return result;
  }
  return EmitSlotsAnd(3, Op_dbfilter);
}

int32_t CompilerParser::CompileMakeIndex() {
  enum { Name, IndexFile, Expression, Flags, Type };
  // All three checks run before returning, so one tag reports every missing or wrong attribute
  // together.
  int32_t result = 0;
  if (!Given(IndexFile))
    result = Report<Diag::MakeIndexNeedsIndexFile>();
  if (!Given(Expression))
    result = Worse(result, Report<Diag::MakeIndexNeedsExpression>());
  if (attributes.Slot(Type)->FilterType() == 2)
    result = Worse(result, Report<Diag::UnknownFilterType>(type_text(attributes.Slot(Type))));
  if (result) return result;
  AttributeValue* value = attributes.Slot(Expression);
  const char* text;
  int32_t length, braced;
  if (value->FilterText(&text, &length, &braced) && length == 0)
    return Report<Diag::MakeIndexExpressionEmpty>();
  if (int32_t failed = CompileFilterSlot(Expression, Type)) return failed;
  // Slots NAME through FLAGS are pushed; TYPE is only used to compile the expression.
  return EmitSlotsAnd(4, Op_dbmakeindex);
}

}  // namespace compiler
