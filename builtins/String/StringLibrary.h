// TNBString's functions, in table order: name and parameters, '&' for a
// parameter passed by reference.
#pragma once

#include <string_view>

#include "builtins/binding/BuiltinLibrary.h"

// "string_var" of substring_var is stored with length 6, as loaders have always matched it.
#define TNBSTRING_FUNCTIONS(X)                                          \
  X(rtrim, "string")                                                    \
  X(ltrim, "string")                                                    \
  X(trim, "string")                                                     \
  X(isspace, "string")                                                  \
  X(isalpha, "string")                                                  \
  X(isupper, "string")                                                  \
  X(islower, "string")                                                  \
  X(isdigit, "string")                                                  \
  X(isxdigit, "string")                                                 \
  X(isalnum, "string")                                                  \
  X(ispunct, "string")                                                  \
  X(isgraph, "string")                                                  \
  X(iscntrl, "string")                                                  \
  X(isascii, "string")                                                  \
  X(isprint, "string")                                                  \
  X(asciivalue, "ascii")                                                \
  X(asciichar, "string")                                                \
  X(substring, "string", "position", "length")                          \
  X(substring_var, binding::Name{"&string_var", 6}, "position", "length") \
  X(toupper, "string")                                                  \
  X(tolower, "string")                                                  \
  X(len, "string")                                                      \
  X(len_var, "&string")                                                 \
  X(padl, "string", "length", "character")                              \
  X(padr, "string", "length", "character")                              \
  X(gettoken, "string", "sep", "position")                              \
  X(glosub, "string", "search", "replace")                              \
  X(glosub_array, "string", "search", "replace")                        \
  X(indexof, "needle", "&haystack", "offset")                           \
  X(indexofi, "needle", "&haystack", "offset")                          \
  X(tokenize, "string", "variables")                                    \
  X(keyword_extract, "string", "&keywords")                             \
  X(keyword_in, "&keywords", "string")                                  \
  X(keyword_extract_merge_init)                                         \
  X(keyword_extract_merge, "string", "weight")                          \
  X(keyword_extract_merge_results, "&keywords")

namespace strings {

// Expands the function list once per row, so declarations stay in the same order as the table rows
// in Table.cpp; a new function needs a row here and a matching bi_ body, as Text.cpp defines
// bi_rtrim for the rtrim row. The '&' marks only what the loader is told: len_var and
// substring_var read their parameter through text_parameter exactly as len and substring do.
TNBSTRING_FUNCTIONS(TARN_BUILTIN_DECLARATION)

// Parameter i of a call as lent text, and as an integer.
std::string_view text_parameter(TnVariableHash* parameters, int32_t i);
// The view spans exactly the length tnVariable_Value reports, so it need not end in a NUL and
// counts any NUL bytes inside. It borrows the variable's storage, so it holds only while that
// parameter is unchanged. The integer is whatever tnVariable_Value_Integer makes of the value; no
// range is checked here.
int32_t integer_parameter(TnVariableHash* parameters, int32_t i);

// A host block of exactly length bytes (and a NUL) handed to the result.
char* result_block(int32_t length);
// Writes the NUL at block[length] and gives the block to the result through the Nocopy setter,
// with size length and capacity length + 1. The block must therefore come from result_block with
// the same length, or the NUL lands outside it, and the body should not write to it afterwards.
void set_result_block(TnVariable* result, char* block, int32_t length);

}  // namespace strings
