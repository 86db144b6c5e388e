// What the parts of TNBArchive share: the builtin bodies the function table
// names, and host copies of argument texts that free themselves.
#pragma once

#include <cstdint>

#include "builtins/binding/BuiltinLibrary.h"

// Every builtin of the library, in table order.
#define ARCHIVE_BUILTINS(X) \
  X(tar_create) \
  X(tar_directory) \
  X(tar_extract) \
  X(wget) \
  X(wdownload) \
  X(xml_parse) \
  X(xml_parse_var) \
  X(xml_parse_section_init) \
  X(xml_parse_section) \
  X(xml_parse_section_getstate) \
  X(xml_parse_section_setstate) \
  X(xml_parse_error) \
  X(xml_parse_set_colon_replacement)

#define ARCHIVE_DECLARE(name) \
  TARN_EXPORT int bi_##name(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void** data);
ARCHIVE_BUILTINS(ARCHIVE_DECLARE)
#undef ARCHIVE_DECLARE

namespace archive {

// A copy of an argument's text in host memory (tnVariable_Value_NS), NUL
// terminated, freed when the copy goes out of scope.
class HostText {
public:
  HostText(TnProgram* program, TnVariable* variable) : program(program), text(tnVariable_Value_NS(variable, &length)) {}
  HostText(const HostText&) = delete;
  HostText& operator=(const HostText&) = delete;
  ~HostText() { tnProgram_Free(program, text); }

  TnProgram* program;
  int32_t length = 0;
  char* text;
};

// Argument i of a call.
inline TnVariable* argument(TnVariableHash* parameters, int32_t i) { return tnVariableHash_Index(parameters, i); }

}  // namespace archive
