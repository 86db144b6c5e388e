// TNBSystem's function table: 43 functions in the order loaders have always
// seen them; the array operations from tarn_array_clear to
// tarn_array_binarysearch are reached only through it.
#include "builtins/System/SystemLibrary.h"

using binding::row;
using namespace systemlib;

namespace {

// Each row pairs a script-visible name and its parameter names with a body, and a body may serve
// more than one name: tarn_array_insert and tarn_array_insert_var both run array_insert and differ
// only in the leading & on the element parameter. The row's position is the function's place in
// the table, so adding, removing or moving a row shifts every later function. The systemlib bodies
// without the bi_ prefix are not exported, so their rows are their only way in.
constexpr BuiltinFunction functions[] = {
    row<"encodeattribute", "attribute">(bi_encodeattribute),
    row<"decodeattribute", "attribute">(bi_decodeattribute),
    row<"encodeentities", "string">(bi_encodeentities),
    row<"decodeentities", "string">(bi_decodeentities),
    row<"makesessionid">(bi_makesessionid),
    row<"tarn_array_elements", "&aggregate">(bi_tarn_array_elements),
    row<"tarn_array_min", "&aggregate">(bi_tarn_array_min),
    row<"tarn_array_max", "&aggregate">(bi_tarn_array_max),
    row<"tarn_array_next", "&aggregate", "index">(bi_tarn_array_next),
    row<"tarn_array_previous", "&aggregate", "index">(bi_tarn_array_previous),
    row<"tarn_array_collapse", "&aggregate">(bi_tarn_array_collapse),
    row<"tarn_array_clear", "&array", "start", "count">(array_clear),
    row<"tarn_array_delete", "&array", "start", "count">(array_delete),
    row<"tarn_array_merge", "&source", "sstart", "scount", "&dest", "dpos">(array_merge),
    row<"tarn_array_merge_ref", "&source", "sstart", "scount", "&dest", "dpos">(array_merge_ref),
    row<"tarn_array_copy", "&source", "sstart", "scount", "&dest", "dpos">(array_copy),
    row<"tarn_array_copy_ref", "&source", "sstart", "scount", "&dest", "dpos">(array_copy_ref),
    row<"tarn_array_insert", "&array", "element", "pos">(array_insert),
    row<"tarn_array_insert_var", "&array", "&element", "pos">(array_insert),
    row<"tarn_array_insert_ref", "&array", "&element", "pos">(array_insert_ref),
    row<"tarn_array_pop", "&array">(array_pop),
    row<"tarn_array_pop_ref", "&array", "&element">(array_pop_ref),
    row<"tarn_array_shift", "&array">(array_shift),
    row<"tarn_array_shift_ref", "&array", "&element">(array_shift_ref),
    row<"tarn_array_find", "needle", "&haystack", "offset">(array_find),
    row<"tarn_array_search", "&array", "offset", binding::Name{"&element", 6}, "filter_expr">(array_search),
    row<"tarn_array_binarysearch", "key", "&array", "callback", "&data">(array_binarysearch),
    row<"tarn_array_sort", "&aggregate", "callback", "&data">(bi_tarn_array_sort),
    row<"tarn_struct_members", "&aggregate", "&members">(bi_tarn_struct_members),
    row<"tarn_array_serialize", "&aggregate">(bi_tarn_array_serialize),
    row<"tarn_array_deserialize", "string">(bi_tarn_array_deserialize),
    row<"tarn_variable_value", "string">(bi_tarn_variable_value),
    row<"tarn_getvarlist", "scope">(bi_tarn_getvarlist),
    row<"tarn_setlanguage", "language">(bi_tarn_setlanguage),
    row<"tarn_setdefaultlanguage", "language">(bi_tarn_setdefaultlanguage),
    row<"tarn_setdefaultdatabase", "database">(bi_tarn_setdefaultdatabase),
    row<"tarn_output_header", "header", "value">(bi_tarn_output_header),
    row<"tarn_output_flush">(bi_tarn_output_flush),
    row<"tarn_element_exists", "&var", "index">(bi_tarn_element_exists),
    row<"tarn_member_exists", "&var", "member">(bi_tarn_member_exists),
    row<"tarn_sleep", "msecs">(bi_tarn_sleep),
    row<"tarn_hex_encode", "data">(bi_tarn_hex_encode),
    row<"tarn_hex_decode", "data">(bi_tarn_hex_decode),
    binding::end_of_table,
};

// The 43 named rows plus the end_of_table terminator make 44. Adding or dropping a row fails the
// build here until this count and the header's count are updated together, which keeps the
// documented size true.
static_assert(sizeof functions / sizeof functions[0] == 44);

// A namespace-scope constant, so the address handed out below stays valid as long as the module is
// loaded.
const BuiltinFunctionTable table = {1, functions};

}  // namespace

// The exported entry point: every call returns the same static table, and nothing is built or
// allocated.
TARN_EXPORT const BuiltinFunctionTable* tarn_function_table() { return &table; }
