// The function table of TNBArchive: tar archives, downloads, XML parsing.
#include "builtins/Archive/Archive.h"

namespace archive {
namespace {

// Each row binds a script-visible name and its parameter names to the builtin body given in
// parentheses, in the same order as ARCHIVE_BUILTINS; end_of_table closes the list.
constexpr BuiltinFunction functions[] = {
    binding::row<"tar_create", "file", "file_loc", "dir", "dir_loc", "flags">(bi_tar_create),
    binding::row<"tar_directory", "file", "location", "&desc">(bi_tar_directory),
    binding::row<"tar_extract", "file", "file_loc", "dir", "dir_loc">(bi_tar_extract),
    binding::row<"wget", "url", "filepath", "location">(bi_wget),
    binding::row<"wdownload", "url", "filepath", "location", "callback", "&data">(bi_wdownload),
    binding::row<"xml_parse", "filepath", "location", "&output">(bi_xml_parse),
    binding::row<"xml_parse_var", "&var", "&output">(bi_xml_parse_var),
    binding::row<"xml_parse_section_init", "filepath", "location", "level">(bi_xml_parse_section_init),
    binding::row<"xml_parse_section", "&output", "&eof">(bi_xml_parse_section),
    binding::row<"xml_parse_section_getstate", "&target">(bi_xml_parse_section_getstate),
    binding::row<"xml_parse_section_setstate", "&source">(bi_xml_parse_section_setstate),
    binding::row<"xml_parse_error", "&lineno", "&error">(bi_xml_parse_error),
    binding::row<"xml_parse_set_colon_replacement", binding::Name{"colon", 4}>(bi_xml_parse_set_colon_replacement),
    binding::end_of_table,
};

// The table handed to the host, pointing at functions.
constexpr BuiltinFunctionTable table{1, functions};

// Adding or removing a row without updating this count stops the build.
static_assert(sizeof(functions) / sizeof(functions[0]) == 14, "13 builtins and the end row");

}  // namespace
}  // namespace archive

// Returns the address of a constexpr table with static storage, so the pointer stays valid for as
// long as the library is loaded.
TARN_EXPORT const BuiltinFunctionTable* tarn_function_table() { return &archive::table; }
