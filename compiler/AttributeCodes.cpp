// Tag attributes: which attribute of which tag fills which slot, how a
// literal value is kept, and where the code of a brace expression goes.
#include <cstring>
#include <vector>

#include "compiler/AttributeLookup.h"
#include "compiler/CompilerOutput.h"
#include "compiler/CompilerParser.h"
#include "compiler/KeywordList.h"
#include "framework/Hash.h"
#include "framework/Number.h"
#include "framework/Opcodes.h"

namespace compiler {

// One row per attribute a tag takes: the code the attribute is known by while it is parsed, the
// slot its value fills, how a literal value is kept and where a brace expression goes.
struct AttributeRow {
  int32_t tag;
  int32_t attribute;  // id in the attribute table; -1 for a tag name + "_error"
  // The attribute code is the key of rowByCode, and no row uses 0 (no attribute) or ignoredCode.
  int32_t code;
  int32_t slot;       // -1: none
  // A LiteralForm: StoreLiteral keeps the value by it, or ApplyImmediate acts on it when slot is
  // -1.
  int32_t literal;
  // Either the value kind the expression's code is collected as, or an ExpressionForm.
  int32_t expression;
  int32_t expressionSlot;  // where the expression goes when not the row's slot
  PlainDiag error;  // refuses an expression
};

namespace {

// How a literal value is kept.
enum LiteralForm : int32_t {
  Literal_Constant,     // a string constant
  Literal_Text,         // the text as written, used at compile time
  Literal_Variable,     // a variable name, resolved by scope
  Literal_Token,        // a localized token name
  Literal_Index,        // a positive integer, as an index step
  Literal_Positive,     // a positive integer, as a constant
  Literal_Member,       // a member name
  Literal_Flag,         // the value is ignored: the flag 1
  Literal_FlagOne,      // the value is ignored: the constant "1"
  Literal_CertType,     // "pem" or "asn1"
  Literal_Row,          // a row number, or top or bottom
  Literal_Filter,       // checked as a filter, then kept as text
  // Like Literal_Filter, but named "TnIMPORT filter" in CompileFilter's messages.
  Literal_ImportFilter,
  // Attributes that act at once and fill no slot.
  Literal_StandardLevel,
  // Keywords parsed into bits for Op_erroutput.
  Literal_ErrorLevel,
  // Only bit 0 of the keywords is kept, as interpretExpressions, which decides whether expressions
  // in page text are compiled.
  Literal_Interpret,
  // Keywords for the tag named by a TARN attribute ending in _error, emitted with Op_tagerror.
  Literal_TagError,
  Literal_Ident,
};

// Where a brace expression goes: into a slot with a value kind (0 and up),
// or one of these.
enum ExpressionForm : int32_t {
  Expression_Raw = -1,    // the text with its braces becomes the literal value
  Expression_Error = -2,  // refused with the row's error
  Expression_Copy = -3,   // refused, then collected as a variable into slot 5
};

constexpr int32_t nextArraySlot = -2;  // TnDIMENSION and TnMEMBER fill the array list
// Code of an attribute that is read but used by no row. Because no row carries this code, its
// value is dropped, and an expression is compiled into the spare value and discarded.
constexpr int32_t ignoredCode = 1;
// Code of the TARN tag's tagname_error attributes, carried by the row whose attribute is -1.
constexpr int32_t tagErrorCode = 90;

// Ids of the attribute lookup's entries, matched against entry->id in HandleAttributeName.
enum AttributeId : int32_t {
  A_Expression = 0, A_Name = 1, A_Value = 2, A_Parameters = 3, A_File = 4, A_Delimiter = 5,
  A_Fields = 6, A_Action = 7, A_Cc = 8, A_Directory = 9, A_Files = 10, A_Filter = 11,
  A_From = 12, A_Id = 13, A_Language = 14, A_Login = 15, A_Mailhost = 16, A_Method = 17,
  A_Password = 19, A_Subject = 20, A_Member = 21, A_Index = 22, A_Database = 23, A_Type = 24,
  A_View = 25, A_Rows = 26, A_Row = 27, A_StandardOutputLevel = 28, A_ErrorOutputLevel = 29,
  A_ErrorMessage = 31, A_ErrorMessageSuffix = 32, A_Indexes = 33, A_Interpret = 34,
  A_Variable = 35, A_Exact = 36, A_IndexFile = 37, A_Flags = 38, A_Query = 39,
  A_FilterType = 40, A_ExpressionType = 41, A_ContentType = 42, A_CertFile = 43,
  A_CertType = 44, A_Headers = 45, A_Copy = 46, A_Command = 47, A_Parameter = 48,
  A_Timeout = 49, A_Ident = 50, A_Iterator = 51, A_Array = 52, A_First = 53, A_Next = 54,
  A_Last = 55, A_Count = 56, A_CertPass = 57, A_DisableLogging = 68, A_Port = 69,
};

// A value in the string constant slot of a row.
#define CONSTANT(tag, attribute, code, slot) \
  {tag, attribute, code, slot, Literal_Constant, Value_String, -1, Diag::None}
// REFUSED reports the given diagnostic for a brace expression and sets up no collector for it. Its
// literal is kept by the given form.
#define REFUSED(tag, attribute, code, slot, literal, error) \
  {tag, attribute, code, slot, literal, Expression_Error, -1, Diag::error}

// Attributes whose expressions nothing would consume are refused as well.
const AttributeRow rows[] = {
  CONSTANT(Tag_If, A_Expression, 63, 0),
  CONSTANT(Tag_Import, A_File, 68, 0),
  CONSTANT(Tag_Import, A_Delimiter, 66, 1),
  CONSTANT(Tag_Import, A_Fields, 67, 2),
  {Tag_Import, A_Filter, 69, 3, Literal_ImportFilter, Expression_Raw, -1, Diag::None},
  REFUSED(Tag_Import, A_FilterType, 70, 4, Literal_Text, TypeDirectiveExpression),
  CONSTANT(Tag_Export, A_File, 43, 0),
  CONSTANT(Tag_Export, A_Delimiter, 45, 1),
  CONSTANT(Tag_Export, A_Fields, 44, 2),
  CONSTANT(Tag_Assign, A_Value, 9, 0),
  {Tag_Assign, A_Name, 8, 1, Literal_Variable, Value_Variable, -1, Diag::None},
  {Tag_Assign, A_Index, 6, 2, Literal_Index, Value_Index, -1, Diag::None},
  {Tag_Assign, A_Member, 7, 3, Literal_Member, Value_Member, -1, Diag::None},
  CONSTANT(Tag_Eval, A_Expression, 42, 0),
  CONSTANT(Tag_Hide, A_Fields, 62, 0),
  CONSTANT(Tag_Pop, A_Mailhost, 103, 0),
  CONSTANT(Tag_Pop, A_Login, 104, 1),
  CONSTANT(Tag_Pop, A_Password, 105, 2),
  CONSTANT(Tag_Pop, A_Directory, 106, 3),
  CONSTANT(Tag_Smtp, A_Member, 133, 0),
  CONSTANT(Tag_Smtp, A_From, 134, 1),
  CONSTANT(Tag_Smtp, A_Mailhost, 135, 2),
  CONSTANT(Tag_Smtp, A_Cc, 136, 3),
  CONSTANT(Tag_Smtp, A_Subject, 137, 4),
  CONSTANT(Tag_Smtp, A_Port, 138, 5),
  CONSTANT(Tag_Smtp, A_Flags, 139, 6),
  CONSTANT(Tag_Smtp, A_Index, 140, 7),
  CONSTANT(Tag_Smtp, A_Password, 141, 8),
  CONSTANT(Tag_While, A_Expression, 147, 0),
  CONSTANT(Tag_Call, A_Action, 10, 0),
  CONSTANT(Tag_Call, A_Method, 19, 1),
  CONSTANT(Tag_Call, A_Fields, 15, 2),
  CONSTANT(Tag_Call, A_Files, 16, 3),
  CONSTANT(Tag_Call, A_ContentType, 14, 4),
  CONSTANT(Tag_Call, A_CertFile, 11, 5),
  {Tag_Call, A_CertType, 12, 6, Literal_CertType, Value_String, -1, Diag::None},
  CONSTANT(Tag_Call, A_Headers, 17, 7),
  CONSTANT(Tag_Call, A_Timeout, 18, 8),
  CONSTANT(Tag_Call, A_CertPass, 13, 9),
  REFUSED(Tag_Function, A_Name, 55, 0, Literal_Text, FunctionNameExpression),
  REFUSED(Tag_Function, A_Parameters, 56, 1, Literal_Text, ParametersExpression),
  REFUSED(Tag_Function, A_StandardOutputLevel, 57, 2, Literal_Text, StandardLevelExpression),
  REFUSED(Tag_Function, A_ErrorOutputLevel, 58, 3, Literal_Text, ErrorLevelExpression),
  CONSTANT(Tag_FunctionReturn, A_Value, 54, 0),
  CONSTANT(Tag_ElseIf, A_Expression, 41, 0),
  CONSTANT(Tag_Commerce, A_Method, 26, 0),
  CONSTANT(Tag_Commerce, A_Action, 24, 1),
  CONSTANT(Tag_Commerce, A_Fields, 25, 2),
  CONSTANT(Tag_Do, A_File, 38, 0),
  {Tag_Do, A_Name, 39, 1, Literal_Variable, Value_Variable, -1, Diag::None},
  {Tag_Do, A_Value, 40, 2, Literal_Text, Expression_Raw, -1, Diag::None},
  CONSTANT(Tag_LockFile, A_File, 78, 0),
  REFUSED(Tag_Localized, A_Id, 72, 3, Literal_Text, LocalizedIdExpression),
  {Tag_Localized, A_Name, 73, 5, Literal_Variable, Value_Variable, -1, Diag::None},
  {Tag_Localized, A_StandardOutputLevel, 74, -1, Literal_StandardLevel, Value_String, 6, Diag::None},
  CONSTANT(Tag_LocalizedToken, A_Value, 77, 0),
  {Tag_LocalizedToken, A_Name, 76, 1, Literal_Token, Value_LocalizedToken, -1, Diag::None},
  REFUSED(Tag_LocalizedText, A_Language, 75, 2, Literal_Text, LanguageExpression),
  CONSTANT(Tag_Open, A_Name, 98, 0),
  CONSTANT(Tag_Open, A_Database, 95, 1),
  CONSTANT(Tag_Open, A_Indexes, 97, 2),
  CONSTANT(Tag_Open, A_Type, 100, 3),
  CONSTANT(Tag_Open, A_Index, 101, 4),
  CONSTANT(Tag_Open, A_Password, 99, 5),
  CONSTANT(Tag_Open, A_Flags, 96, 6),
  CONSTANT(Tag_Close, A_Name, 23, 0),
  CONSTANT(Tag_Skip, A_Name, 130, 0),
  CONSTANT(Tag_Skip, A_View, 132, 1),
  CONSTANT(Tag_Skip, A_Rows, 131, 2),
  CONSTANT(Tag_Go, A_Name, 59, 0),
  CONSTANT(Tag_Go, A_View, 60, 1),
  {Tag_Go, A_Row, 61, 2, Literal_Row, Value_String, -1, Diag::None},
  CONSTANT(Tag_Primary, A_Name, 107, 0),
  CONSTANT(Tag_Primary, A_View, 108, 1),
  CONSTANT(Tag_Primary, A_Index, 109, 2),
  CONSTANT(Tag_Find, A_Name, 50, 0),
  CONSTANT(Tag_Find, A_View, 51, 1),
  CONSTANT(Tag_Find, A_Value, 52, 2),
  {Tag_Find, A_Exact, 53, 3, Literal_FlagOne, Value_String, -1, Diag::None},
  CONSTANT(Tag_SetIndex, A_Name, 127, 0),
  CONSTANT(Tag_SetIndex, A_View, 128, 1),
  CONSTANT(Tag_SetIndex, A_Indexes, 129, 2),
  CONSTANT(Tag_Update, A_Name, 145, 0),
  CONSTANT(Tag_Update, A_View, 146, 1),
  CONSTANT(Tag_Delete, A_Name, 35, 0),
  CONSTANT(Tag_Delete, A_View, 36, 1),
  CONSTANT(Tag_Undelete, A_Name, 143, 0),
  CONSTANT(Tag_Add, A_Name, 2, 0),
  CONSTANT(Tag_MakeIndex, A_Name, 80, 0),
  CONSTANT(Tag_MakeIndex, A_IndexFile, 81, 1),
  {Tag_MakeIndex, A_Expression, 82, 2, Literal_Filter, Expression_Raw, -1, Diag::None},
  CONSTANT(Tag_MakeIndex, A_Flags, 83, 3),
  REFUSED(Tag_MakeIndex, A_ExpressionType, 84, 4, Literal_Text, TypeDirectiveExpression),
  CONSTANT(Tag_Pack, A_Name, 102, 0),
  CONSTANT(Tag_Reindex, A_Name, 121, 0),
  CONSTANT(Tag_Create, A_Name, 28, 0),
  CONSTANT(Tag_Create, A_Database, 29, 1),
  CONSTANT(Tag_Create, A_Type, 30, 2),
  CONSTANT(Tag_Create, A_Fields, 31, 3),
  CONSTANT(Tag_RevealStructure, A_Name, 123, 0),
  {Tag_RevealStructure, A_Variable, 125, 1, Literal_Variable, Value_Variable, -1, Diag::None},
  CONSTANT(Tag_RevealStructure, A_View, 124, 2),
  CONSTANT(Tag_RevealStructure, A_Database, 122, 3),
  CONSTANT(Tag_OpenView, A_Name, 91, 0),
  CONSTANT(Tag_OpenView, A_View, 92, 1),
  CONSTANT(Tag_OpenView, A_Query, 93, 2),
  CONSTANT(Tag_OpenView, A_Fields, 94, 3),
  CONSTANT(Tag_CloseView, A_Name, 21, 0),
  CONSTANT(Tag_CloseView, A_View, 22, 1),
  CONSTANT(Tag_Query, A_Name, 110, 0),
  CONSTANT(Tag_Query, A_Query, 111, 1),
  CONSTANT(Tag_Query, A_Fields, 112, 2),
  CONSTANT(Tag_Filter, A_Name, 46, 0),
  CONSTANT(Tag_Filter, A_View, 47, 1),
  {Tag_Filter, A_Filter, 48, 2, Literal_Filter, Expression_Raw, -1, Diag::None},
  REFUSED(Tag_Filter, A_FilterType, 49, 3, Literal_Text, TypeDirectiveExpression),
  CONSTANT(Tag_Tarn, A_ErrorMessage, 88, 3),
  CONSTANT(Tag_Tarn, A_ErrorMessageSuffix, 89, 4),
  REFUSED(Tag_Tarn, A_DisableLogging, 162, 5, Literal_Flag, TarnAttributeExpression),
  REFUSED(Tag_Tarn, -1, tagErrorCode, -1, Literal_TagError, TarnAttributeExpression),
  REFUSED(Tag_Tarn, A_StandardOutputLevel, 86, -1, Literal_StandardLevel, TarnAttributeExpression),
  REFUSED(Tag_Tarn, A_ErrorOutputLevel, 87, -1, Literal_ErrorLevel, TarnAttributeExpression),
  REFUSED(Tag_Tarn, A_Interpret, 85, -1, Literal_Interpret, TarnAttributeExpression),
  REFUSED(Tag_Tarn, A_Ident, 148, -1, Literal_Ident, TarnAttributeExpression),
  CONSTANT(Tag_AssignArray, A_Value, 5, 0),
  {Tag_AssignArray, A_Name, 4, 1, Literal_Variable, Value_Variable, -1, Diag::None},
  {Tag_Dimension, A_Index, 37, nextArraySlot, Literal_Index, Value_Index, -1, Diag::None},
  {Tag_Member, A_Name, 79, nextArraySlot, Literal_Member, Value_Member, -1, Diag::None},
  CONSTANT(Tag_Commit, A_Name, 27, 0),
  CONSTANT(Tag_Rollback, A_Name, 126, 0),
  REFUSED(Tag_Include, A_File, 71, 0, Literal_Text, IncludeFileExpression),
  CONSTANT(Tag_Transact, A_Name, 142, 0),
  {Tag_Reference, A_Variable, 120, 0, Literal_Text, Value_String, -1, Diag::None},
  {Tag_Reference, A_Name, 119, 1, Literal_Variable, Value_Variable, -1, Diag::None},
  {Tag_Reference, A_Index, 116, 2, Literal_Index, Value_Index, -1, Diag::None},
  {Tag_Reference, A_Member, 117, 3, Literal_Member, Value_Member, -1, Diag::None},
  {Tag_Reference, A_Copy, 118, 4, Literal_Flag, Expression_Copy, 5, Diag::CopyExpression},
  {Tag_ReferenceArray, A_Variable, 114, 0, Literal_Text, Value_String, -1, Diag::None},
  {Tag_ReferenceArray, A_Name, 113, 1, Literal_Variable, Value_Variable, -1, Diag::None},
  {Tag_ReferenceArray, A_Copy, 115, 4, Literal_Flag, Expression_Copy, 5, Diag::CopyExpression},
  CONSTANT(Tag_DbCommand, A_Name, 32, 0),
  CONSTANT(Tag_DbCommand, A_Command, 33, 1),
  CONSTANT(Tag_DbCommand, A_Parameter, 34, 2),
  {Tag_Capture, A_Variable, 20, 0, Literal_Text, Value_String, -1, Diag::None},
  REFUSED(Tag_Ifdef, A_Name, 64, 0, Literal_Text, IfdefNameExpression),
  REFUSED(Tag_Ifndef, A_Name, 65, 0, Literal_Text, IfdefNameExpression),
  {Tag_Foreach, A_Iterator, 149, 0, Literal_Text, Value_ResolvedVariable, -1, Diag::None},
  {Tag_Foreach, A_Array, 150, 1, Literal_Text, Value_ResolvedVariable, -1, Diag::None},
  {Tag_Foreach, A_First, 151, 2, Literal_Positive, Value_String, -1, Diag::None},
  {Tag_Foreach, A_Next, 152, 3, Literal_Positive, Value_String, -1, Diag::None},
  {Tag_Foreach, A_Last, 153, 4, Literal_Positive, Value_String, -1, Diag::None},
  {Tag_Foreach, A_Index, 154, 5, Literal_Text, Value_ResolvedVariable, -1, Diag::None},
  {Tag_Foreach, A_Count, 155, 6, Literal_Positive, Value_String, -1, Diag::None},
  {Tag_For, A_Index, 156, 0, Literal_Text, Value_ResolvedVariable, -1, Diag::None},
  CONSTANT(Tag_For, A_First, 157, 1),
  CONSTANT(Tag_For, A_Next, 158, 2),
  CONSTANT(Tag_For, A_Last, 159, 3),
  CONSTANT(Tag_For, A_Count, 160, 4),
  CONSTANT(Tag_For, A_Expression, 161, 5),
};

#undef CONSTANT
#undef REFUSED

// The first row of every attribute code, so that the row of the current
// attribute is found without a scan of the table.
const std::vector<const AttributeRow*> rowByCode = [] {
  // Sized to the highest code plus one, and codes with no row stay null. The first row of a code
  // wins, just as HandleAttributeName's scan takes the first matching row.
  std::vector<const AttributeRow*> table;
  for (const AttributeRow& row : rows) {
    if (row.code < 0) continue;
    if (size_t(row.code) >= table.size()) table.resize(size_t(row.code) + 1, nullptr);
    if (!table[size_t(row.code)]) table[size_t(row.code)] = &row;
  }
  return table;
}();

// Returns null for a negative code, one past the table, or a code without a row, as 0 and
// ignoredCode are.
const AttributeRow* row_of_code(int32_t code) {
  return code >= 0 && size_t(code) < rowByCode.size() ? rowByCode[size_t(code)] : nullptr;
}

// Case-insensitive match of the whole text: "PEM" matches "pem", but "pems" does not.
bool is_word(const char* text, int32_t length, const char* word) {
  int32_t size = int32_t(std::strlen(word));
  return length == size && compare_nocase(text, word, uint32_t(size)) == 0;
}

const AttributeLookup attributeTable;

}  // namespace

// A flag attribute written without a value stands for its flag.
void CompilerParser::CompleteFlag() {
  struct Flag {
    int32_t code, slot;
  };
  static const Flag flags[] = {{53, 3}, {115, 4}, {118, 4}, {162, 5}};
  // Runs as the next attribute name arrives. If the attribute just read was one of these flags and
  // its slot is still empty, it was written without a value. Code 53 (Tag_Find's exact) then gets
  // the constant "1", and the copy flags and disable-logging get the flag 1. A value read in
  // between has already set currentAttributeCode to 0.
  for (const Flag& flag : flags) {
    if (flag.code != currentAttributeCode || Given(flag.slot)) continue;
    AttributeValue* slot = attributes.Slot(flag.slot);
    if (flag.code == 53) slot->SetConstant(ConstantId("1", 1, Escape_Backslash), Value_String);
    else slot->SetConstant(1, Value_Flag);
  }
  // Cleared so that a later call fills nothing.
  currentAttributeCode = 0;
}

// Resolves an attribute name to the code of the current tag's row, after completing any flag left
// by the previous attribute. Unknown names, and names the tag has no row for, are reported and set
// ignoredCode, so their value and expression are dropped.
int32_t CompilerParser::HandleAttributeName(const char* text, int32_t length) {
  CompleteFlag();
  const AttributeEntry* entry = attributeTable.Find(text, length);
  // Only on the TARN tag, and only for a name the lookup does not know. For example, a name of
  // length 10 ending in "_error" in any case has its first 4 characters looked up as a tag.
  if (!entry && currentTag == Tag_Tarn && length > 6 && text[length - 6] == '_' &&
      is_word(text + length - 5, 5, "error")) {
    if (const TagEntry* tag = tagLookup.Find(text, length - 6)) {
      errorModeTag = int32_t(tag->id);
      currentAttributeCode = tagErrorCode;
      return 0;
    }
  }
  if (!entry) {
    currentAttributeCode = ignoredCode;
    return Report<Diag::UnknownAttribute>(text_piece(text, length));
  }
  bool tagHasRows = false;
  // The first row of the current tag with this attribute gives the code.
  for (const AttributeRow& row : rows) {
    if (row.tag != currentTag) continue;
    tagHasRows = true;
    if (row.attribute == int32_t(entry->id)) {
      currentAttributeCode = row.code;
      return 0;
    }
  }
  currentAttributeCode = ignoredCode;
  // A tag with no rows at all gets its own diagnostic. Otherwise the attribute is reported as
  // unused by the tag, with the tag named in upper case.
  if (!tagHasRows) return Report<Diag::TagAttributeUnknown>(currentTag, text_piece(text, length));
  return Report<Diag::AttributeNotUsed>(String(currentTagName ? currentTagName : "").Upper(), text_piece(text, length));
}

// The slot a row's value goes to: its own, or the next one of the open
// array list (null outside one, after error 146).
AttributeValue* CompilerParser::RowSlot(const AttributeRow* row) {
  // A fixed slot is used directly; nextArraySlot rows take their place in the array list instead.
  if (row->slot != nextArraySlot) return attributes.Slot(row->slot);
  if (arrayList && Suspended()) {
    // An element written where no code is generated is no element.
    spareValue.Empty();
    return &spareValue;
  }
  // Each TnDIMENSION or TnMEMBER takes the next slot of the open list and counts it.
  if (arrayList) return arrayList->Slot(arrayElementCount++);
  // Outside a list the element is reported and null is returned, which StoreLiteral and
  // BeginAttributeExpression turn into 1.
  Report<Diag::ElementOutsideArray>(tag_name(row->tag));
  return nullptr;
}

// Consumes the pending code first, so CompleteFlag sees no flag and no later value lands on this
// attribute. With no row, as for ignoredCode, the value is dropped. A row with slot -1 acts at
// once, and any other row is stored.
int32_t CompilerParser::HandleAttributeValue(const char* text, int32_t length) {
  const AttributeRow* row = row_of_code(currentAttributeCode);
  currentAttributeCode = 0;
  if (!row) return 0;
  if (row->slot == -1) return ApplyImmediate(row, text, length);
  return StoreLiteral(row, text, length);
}

// Keeps a literal value in its row's slot by the row's literal form and records the attribute's
// line on the slot. When the setter returns nonzero, ReportSlot decides the result.
int32_t CompilerParser::StoreLiteral(const AttributeRow* row, const char* text, int32_t length) {
  AttributeValue* slot = RowSlot(row);
  if (!slot) return 1;
  int32_t line = CurrentLine();
  int32_t result = 0;
  int32_t stored = 0;
  switch (row->literal) {
    case Literal_Constant:
      stored = slot->SetConstant(ConstantId(text, length, Escape_Backslash), Value_String);
      break;
    case Literal_Text:
      stored = slot->SetText(text, length, Value_String);
      break;
    case Literal_Variable:
    case Literal_Token:
      stored = slot->SetVariable(
          this, text, length, row->literal == Literal_Token ? Value_LocalizedToken : Value_Variable);
      break;
    case Literal_Index:
    case Literal_Positive: {
      int error = 0;
      // A value below 1, such as "0", or one parse_int flags as an error, is reported but still
      // stored.
      if (parse_int(text, length, &error) < 1 || error)
        result = Report<Diag::LiteralIndexNotPositive>();
      stored = slot->SetConstant(ConstantId(text, length, Escape_Backslash),
                                 row->literal == Literal_Index ? Value_Index : Value_String);
      break;
    }
    case Literal_Member:
      stored = slot->SetText(text, length, Value_Member);
      break;
    case Literal_Flag:
      stored = slot->SetConstant(1, Value_Flag);
      break;
    case Literal_FlagOne:
      stored = slot->SetConstant(ConstantId("1", 1, Escape_Backslash), Value_String);
      break;
    case Literal_CertType:
      // Any other certificate type is refused before anything is stored or any line recorded.
      if (!is_word(text, length, "pem") && !is_word(text, length, "asn1")) {
        return Report<Diag::CertTypeUnknown>(text_piece(text, length));
      }
      stored = slot->SetConstant(ConstantId(text, length, Escape_Backslash), Value_String);
      break;
    case Literal_Row: {
      // top and bottom become the constants "-1" and "-2"; any other row text is kept as written.
      if (is_word(text, length, "top")) text = "-1", length = 2;
      else if (is_word(text, length, "bottom")) text = "-2", length = 2;
      stored = slot->SetConstant(ConstantId(text, length, Escape_Backslash), Value_String);
      break;
    }
    case Literal_Filter:
    case Literal_ImportFilter:
      // The filter is compiled first as a check. A failure returns before the slot is touched, and
      // a good filter is kept as text.
      result = CompileFilter(text, length,
                             row->literal == Literal_Filter ? "filter" : "TnIMPORT filter");
      if (result) return result;
      stored = slot->SetText(text, length, Value_String);
      break;
  }
  slot->line = line;
  // If ReportSlot fails the result is 1; otherwise an earlier report's result stands.
  if (stored) result = ReportSlot(slot) ? 1 : result;
  return result;
}

// Attributes that act while they are read.
int32_t CompilerParser::ApplyImmediate(const AttributeRow* row, const char* text, int32_t length) {
  // Cases that emit let a failing emit replace the parse result.
  int32_t bits = 0;
  int32_t result = 0;
  switch (row->literal) {
    case Literal_StandardLevel:
      result = ApplyStandardOutputLevel(text, length);
      if (row->tag == Tag_Localized) localizedTextLevel = currentOutputLevel;
      // The operand is 1 when the level just set includes Output_Compress.
      if (int32_t failed = EmitOpcode(Op_stdoutput, (currentOutputLevel & Output_Compress) ? 1 : 0))
        result = failed;
      return result;
    case Literal_ErrorLevel:
      result = ParseKeywordList(&bits, text, length, error_output_keywords, "ERROROUTPUTLEVEL");
      if (int32_t failed = EmitOpcode(Op_erroutput, bits)) result = failed;
      return result;
    case Literal_Interpret:
      result = ParseKeywordList(&bits, text, length, interpret_keywords, "INTERPRET");
      interpretExpressions = bits & 1;
      return result;
    case Literal_TagError:
      result = ParseKeywordList(&bits, text, length, tag_error_keywords, "TARN Tn(tagname)_ERROR");
      // errorModeTag was set by HandleAttributeName when it read the _error name.
      if (int32_t failed = EmitOpcode(Op_tagerror, errorModeTag, bits)) result = failed;
      return result;
    case Literal_Ident:
      return EmitIdent(expressionOutput, text, length);
    default:
      return 0;
  }
}

// Decides whether the current attribute's brace expression is kept raw, refused, left in place or
// collected into a slot. For collection it swaps the output to the slot's collector until
// EndAttributeExpression.
int32_t CompilerParser::BeginAttributeExpression() {
  // One left open by an error gives the output back before a slot is emptied.
  EndAttributeExpression();
  expressionKind = 6;
  ResetExpression();
  statistics.Push(new SubexpressionStatistic{0, Class_None, Subexpression_Attribute});
  const AttributeRow* row = row_of_code(currentAttributeCode);
  // A raw row keeps currentAttributeCode, so HandleAttributeValue later stores the whole text by
  // the row's literal form.
  if (row && row->expression == Expression_Raw) {
    // The parser core hands the whole text, braces included, to the value.
    delete statistics.Pop();
    SetRawValue(1);
    return 0;
  }
  // Every other case consumes the pending code here.
  int32_t code = currentAttributeCode;
  currentAttributeCode = 0;
  int32_t result = 0;
  // Copy rows are reported and still collected; error rows are reported and collect nothing.
  if (row && (row->expression == Expression_Error || row->expression == Expression_Copy))
    result = Report(row->error);
  if (row && row->expression == Expression_Error) return result;
  if (code == 0) {
    // Markup or page text: the value is written where it stands.
    if (interpretExpressions) return 0;
    delete statistics.Pop();
    SetRawValue(1);
    return 0;
  }
  AttributeValue* slot = &spareValue;
  int32_t kind = Value_String;
  // An ignored attribute's expression is compiled into the emptied spare value and goes no
  // further.
  if (code == ignoredCode) {
    spareValue.Empty();
  } else if (row->expression == Expression_Copy || row->expressionSlot != -1) {
    slot = attributes.Slot(row->expressionSlot);
    kind = row->expression == Expression_Copy ? Value_Variable : row->expression;
  } else {
    // Otherwise the row's own slot, or the next array element, collects the code as the row's
    // value kind; for Tag_Assign's name that kind is Value_Variable.
    slot = RowSlot(row);
    if (!slot) return 1;
    kind = row->expression;
  }
  StringOutput* collector = slot->BeginCode(kind);
  // A slot that gives no collector is handed to ReportSlot.
  if (!collector) return ReportSlot(slot);
  // The previous output stays in expressionOutput until EndAttributeExpression swaps it back.
  expressionOutput = SwapOutput(collector);
  return result;
}

// Gives the saved output back. With none saved it does nothing, which lets
// BeginAttributeExpression call it first every time.
int32_t CompilerParser::EndAttributeExpression() {
  if (expressionOutput) {
    SwapOutput(expressionOutput);
    expressionOutput = nullptr;
  }
  return 0;
}

}  // namespace compiler
