// Tag attributes: which attribute of which tag fills which slot, how a
// literal value is kept, and where the code of a brace expression goes.
#include "compiler/AttributeLookup.h"
#include "compiler/CompilerOutput.h"
#include "compiler/CompilerParser.h"

namespace {

enum LiteralForm : int32_t { Literal_Text };

// Where a brace expression goes: into the row's slot with a value kind (0
// and up), or one of these.
enum ExpressionForm : int32_t {
  Expression_NotCollected = -1,  // compiled into the current output, or kept raw
  Expression_Error = -2,         // refused with the row's error
};

struct AttributeRow {
  int32_t tag;
  int32_t attribute;  // id in the attribute table
  int32_t code;
  int32_t slot;
  int32_t literal;
  int32_t expression;
  int32_t error;
  const char* errorText;
};

const char ifdefName[] = "Expression not valid for TnIFDEF or TnIFNDEF NAME attribute";

const AttributeRow rows[] = {
  {Tag_Function, 1, 55, 0, Literal_Text, Expression_Error, 116, "Function name can not be an expression"},
  {Tag_Function, 3, 56, 1, Literal_Text, Expression_NotCollected, 0, nullptr},
  {Tag_Function, 28, 57, 2, Literal_Text, Expression_NotCollected, 0, nullptr},
  {Tag_Function, 29, 58, 3, Literal_Text, Expression_NotCollected, 0, nullptr},
  {Tag_Ifdef, 1, 64, 0, Literal_Text, Expression_Error, 114, ifdefName},
  {Tag_Ifndef, 1, 65, 0, Literal_Text, Expression_Error, 114, ifdefName},
};

constexpr int32_t ignoredCode = 1;

const AttributeRow* row_of_code(int32_t code) {
  for (const AttributeRow& row : rows)
    if (row.code == code) return &row;
  return nullptr;
}

const AttributeLookup attributeTable;

}  // namespace

int32_t CompilerParser::HandleAttributeName(const char* text, int32_t length) {
  const AttributeEntry* entry = attributeTable.Find(text, length);
  if (!entry) {
    currentAttributeCode = ignoredCode;
    String message("Unknown attribute name ");
    message.Append(text, length);
    return Report(1, message);
  }
  bool tagHasRows = false;
  for (const AttributeRow& row : rows) {
    if (row.tag != currentTag) continue;
    tagHasRows = true;
    if (row.attribute == int32_t(entry->id)) {
      currentAttributeCode = row.code;
      return 0;
    }
  }
  currentAttributeCode = ignoredCode;
  if (!tagHasRows) {
    String message("Internal error: Tag id ");
    message += currentTag;
    message += " (attribute name = ";
    message.Append(text, length);
    message += ") not recognized";
    return Report(113, message);
  }
  String message("Tag ");
  message += String(currentTagName ? currentTagName : "").Upper();
  message += " does not use attribute ";
  message.Append(text, length);
  return Report(6, message);
}

int32_t CompilerParser::HandleAttributeValue(const char* text, int32_t length) {
  const AttributeRow* row = row_of_code(currentAttributeCode);
  currentAttributeCode = 0;
  if (!row) return 0;
  AttributeValue* slot = attributes.Slot(row->slot);
  int32_t result = 0;
  if (slot->SetText(text, length, Value_String)) result = ReportSlot(slot);
  slot->line = CurrentLine();
  return result;
}

int32_t CompilerParser::BeginAttributeExpression() {
  expressionKind = 6;
  ResetExpression();
  statistics.Push(new SubexpressionStatistic{0, Class_None, Subexpression_Attribute});
  const AttributeRow* row = row_of_code(currentAttributeCode);
  if (row && row->expression == Expression_Error) return Report(row->error, String(row->errorText));
  if (currentAttributeCode == 0 || (row && row->expression == Expression_NotCollected)) {
    currentAttributeCode = 0;
    if (interpretExpressions) return 0;
    delete statistics.Pop();
    SetRawValue(1);
    return 0;
  }
  AttributeValue* slot = &spareValue;
  if (currentAttributeCode == ignoredCode) spareValue.Empty();
  else if (row) slot = attributes.Slot(row->slot);
  StringOutput* code = slot->BeginCode(row ? row->expression : Value_String);
  if (!code) return ReportSlot(slot);
  expressionOutput = SwapOutput(code);
  return 0;
}

int32_t CompilerParser::EndAttributeExpression() {
  if (expressionOutput) {
    SwapOutput(expressionOutput);
    expressionOutput = nullptr;
  }
  return 0;
}
