// The table of Tarn Script tags.
#pragma once

#include <cstdint>

namespace compiler {

struct TagEntry {
  uint32_t id;
  uint32_t tagClass;  // 2: carries an attribute list, 0: none
  int32_t firstCount;
  int32_t secondCount;
  uint32_t length;
  const char* name;   // lower case
};

enum TagId : int32_t {
  Tag_If = 0, Tag_Else = 1, Tag_Import = 2, Tag_ImportStop = 3, Tag_Export = 4,
  Tag_Assign = 5, Tag_Eval = 6, Tag_Hide = 7, Tag_Pop = 8, Tag_PopStop = 9,
  Tag_PopDelete = 10, Tag_Smtp = 11, Tag_While = 12, Tag_WhileStop = 13, Tag_Call = 14,
  Tag_CallStop = 15, Tag_Function = 16, Tag_FunctionReturn = 17, Tag_ElseIf = 18,
  Tag_Commerce = 19, Tag_CommerceStop = 20, Tag_Comment = 21, Tag_Do = 22,
  Tag_LockFile = 23, Tag_Localized = 24, Tag_LocalizedToken = 25, Tag_LocalizedText = 26,
  Tag_Exit = 27, Tag_Open = 28, Tag_Close = 29, Tag_Skip = 30, Tag_Go = 31,
  Tag_Primary = 32, Tag_Find = 33, Tag_SetIndex = 34, Tag_Update = 35, Tag_Delete = 36,
  Tag_Undelete = 37, Tag_Add = 38, Tag_MakeIndex = 39, Tag_Pack = 40, Tag_Reindex = 41,
  Tag_Create = 42, Tag_RevealStructure = 43, Tag_OpenView = 44, Tag_CloseView = 45,
  Tag_Query = 46, Tag_Filter = 47, Tag_Tarn = 48, Tag_AssignArray = 49,
  Tag_Dimension = 50, Tag_Member = 51, Tag_Commit = 52, Tag_Rollback = 53,
  Tag_Include = 54, Tag_Transact = 55, Tag_Reference = 56, Tag_ReferenceArray = 57,
  Tag_DbCommand = 58, Tag_Capture = 59, Tag_Ifdef = 60, Tag_Ifndef = 61,
  Tag_Expression = 62, Tag_ImportContinue = 63, Tag_PopContinue = 64,
  Tag_WhileContinue = 65, Tag_CallContinue = 66, Tag_CommerceContinue = 67,
  Tag_Foreach = 68, Tag_ForeachStop = 69, Tag_ForeachContinue = 70, Tag_For = 71,
  Tag_ForStop = 72, Tag_ForContinue = 73, Tag_Assembly = 74,
};

class TagLookup {
public:
  // The row of a tag name in any letter case, or null.
  const TagEntry* Find(const char* name, int32_t length) const;
};

}  // namespace compiler
