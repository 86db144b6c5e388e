// The keyword builtins: distinct stems of a text, which stems a text holds, and
// weighted stems merged over many texts in a table kept per program.
#include <memory>

#include "builtins/String/Keyword.h"
#include "builtins/String/StringLibrary.h"
#include "framework/List.h"

namespace strings {

namespace {

constexpr char kMergeKey[] = "keyword_extract_merge";
constexpr int32_t kMergeKeyLength = sizeof(kMergeKey) - 1;

void release_merge_table(TnProgram*, void* data) { delete static_cast<KeywordTable*>(data); }

KeywordTable* keyword_merge_table(TnProgram* program) {
  auto* table = static_cast<KeywordTable*>(tnProgram_Lookup_Persistent(program, kMergeKey, kMergeKeyLength));
  if (!table) {
    table = new_keyword_table();
    tnProgram_Register_Persistent(program, kMergeKey, kMergeKeyLength, table, release_merge_table);
  }
  return table;
}

std::unique_ptr<KeywordTable> scan_text(TnVariable* string) {
  std::unique_ptr<KeywordTable> table(new_keyword_table());
  int32_t length = 0;
  const char* text = tnVariable_Value(string, &length);
  keyword_scan(table.get(), text, length, 0);
  return table;
}

// Stores value as element index or member name of holder, which keeps its own reference.
void store_element(TnVariable* holder, int32_t index, TnVariable* value) {
  tnVariable_Set_Array_Element(index, value, holder);
  tnVariable_Free(value);
}

void store_member(TnVariable* holder, const char* name, TnVariable* value) {
  tnVariable_Set_Struct_Member(name, -1, value, holder);
  tnVariable_Free(value);
}

TnVariable* new_text(const char* text, int32_t length) { return tnVariable_Allocate("", 0, text, length); }

TnVariable* new_integer(int32_t value) {
  TnVariable* variable = tnVariable_Allocate("", 0, nullptr, 0);
  tnVariable_SetValue_Integer(variable, value);
  return variable;
}

int32_t count_of(KeywordTable* table) {
  int32_t count = 0;
  for (Keyword* k = table->First(); k; k = table->Next()) count++;
  return count;
}

// {"stemmed", "weight", "subkey_count"[, "subkeys": [{"keyword", "weight"}...]]}
TnVariable* keyword_structure(Keyword* keyword) {
  TnVariable* structure = tnVariable_Allocate("", 0, nullptr, 0);
  store_member(structure, "stemmed", new_text(keyword->text, keyword->length));
  store_member(structure, "weight", new_integer(keyword->weight));
  store_member(structure, "subkey_count", new_integer(keyword->subkeys ? count_of(keyword->subkeys) : 0));
  if (keyword->subkeys) {
    TnVariable* subkeys = tnVariable_Allocate("", 0, nullptr, 0);
    int32_t j = 0;
    for (Keyword* sub = keyword->subkeys->First(); sub; sub = keyword->subkeys->Next()) {
      TnVariable* entry = tnVariable_Allocate("", 0, nullptr, 0);
      store_member(entry, "keyword", new_text(sub->text, sub->length));
      store_member(entry, "weight", new_integer(sub->weight));
      store_element(subkeys, ++j, entry);
    }
    store_member(structure, "subkeys", subkeys);
  }
  return structure;
}

}  // namespace

// keyword_extract(string, &keywords): the distinct stems in order of first appearance.
int bi_keyword_extract(TnProgram*, TnVariableHash* parameters, TnVariable* result, void**) {
  std::unique_ptr<KeywordTable> table = scan_text(tnVariableHash_Index(parameters, 0));
  TnVariable* keywords = tnVariableHash_Index(parameters, 1);
  int32_t i = 0;
  for (Keyword* keyword = table->First(); keyword; keyword = table->Next()) {
    TnVariable* element = tnVariable_Allocate("", 0, nullptr, 0);
    int32_t length = keyword->length;
    tnVariable_SetValue_Nocopy(element, keyword->TakeText(), length, length + 1);
    store_element(keywords, ++i, element);
  }
  tnVariable_SetValue_Integer(result, i);
  return 0;
}

// keyword_in(&keywords, string): 1 or 0 for the given stem, or an array of them.
int bi_keyword_in(TnProgram*, TnVariableHash* parameters, TnVariable* result, void**) {
  TnVariable* keywords = tnVariableHash_Index(parameters, 0);
  std::unique_ptr<KeywordTable> table = scan_text(tnVariableHash_Index(parameters, 1));
  auto holds = [&](TnVariable* stem) {
    int32_t length = 0;
    const char* text = tnVariable_Value(stem, &length);
    return table->Find(text, length) ? 1 : 0;
  };
  int32_t max = tnVariable_Array_Max(keywords);
  if (max == 0) {
    tnVariable_SetValue_Integer(result, holds(keywords));
  } else if (max > 0) {
    for (int32_t i = 1; i <= max; i++) {
      if (TnVariable* element = tnVariable_Array_Element(i, keywords, 0))
        store_element(result, i, new_integer(holds(element)));
    }
  }
  return 0;
}

// keyword_extract_merge_init(): empties the program's merge table.
int bi_keyword_extract_merge_init(TnProgram* program, TnVariableHash*, TnVariable*, void**) {
  keyword_merge_table(program)->Clear();
  return 0;
}

// keyword_extract_merge(string, weight): the words of string into the merge table.
int bi_keyword_extract_merge(TnProgram* program, TnVariableHash* parameters, TnVariable*, void**) {
  int32_t length = 0;
  const char* text = tnVariable_Value(tnVariableHash_Index(parameters, 0), &length);
  int32_t weight = tnVariable_Value_Integer(tnVariableHash_Index(parameters, 1));
  keyword_scan(keyword_merge_table(program), text, length, weight);
  return 0;
}

// keyword_extract_merge_results(&keywords): one structure per stem, heaviest
// first; the texts are copied, so the table stays whole for further merges.
int bi_keyword_extract_merge_results(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  KeywordTable* table = keyword_merge_table(program);
  SplayTree<Keyword, int> by_weight(false);
  for (Keyword* keyword = table->First(); keyword; keyword = table->Next()) by_weight.Insert(keyword);
  List<Keyword> ordered(false);
  by_weight.CopyToList(&ordered);
  TnVariable* keywords = tnVariableHash_Index(parameters, 0);
  int32_t i = 0;
  for (Keyword* keyword = ordered.First(); keyword; keyword = ordered.Next())
    store_element(keywords, ++i, keyword_structure(keyword));
  tnVariable_SetValue_Integer(result, count_of(table));
  return 0;
}

}  // namespace strings
