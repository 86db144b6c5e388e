// Section parsing: a large document returned one element of a chosen depth
// at a time, with its position saved into a script structure and restored.
#include <cstring>

#include "builtins/Archive/Archive.h"
#include "builtins/Archive/Xml.h"

namespace archive {
namespace {

TnVariable* member(TnVariable* structure, const char* name) {
  return tnVariable_Struct_Member(name, int32_t(std::strlen(name)), structure, 1);
}

void set_integer(TnVariable* structure, const char* name, int32_t value) {
  tnVariable_SetValue_Integer(member(structure, name), value);
}

void set_text(TnVariable* structure, const char* name, const char* text, int32_t length) {
  tnVariable_SetValue(member(structure, name), text ? text : "", text ? length : 0);
}

int32_t integer_of(TnVariable* structure, const char* name) {
  return tnVariable_Value_Integer(member(structure, name));
}

// A host copy of a member's text.
char* text_of(TnVariable* structure, const char* name, int32_t* length) {
  return tnVariable_Value_NS(member(structure, name), length);
}

// Replaces a member with a new empty structure, which the holder keeps.
TnVariable* new_member(TnVariable* structure, const char* name) {
  TnVariable* variable = tnVariable_Allocate("", 0, nullptr, 0);
  tnVariable_Set_Struct_Member(name, int32_t(std::strlen(name)), variable, structure);
  tnVariable_Free(variable);
  return variable;
}

void replace_section(XmlParseContext* context, XmlParseState* state) {
  if (context->section) xml_state_free(context->program, context->section);
  context->section = state;
}

// Rebuilds the open elements of a saved state below a new master root.
void rebuild_stack(TnProgram* program, XmlParseContext* context, XmlParseState* state, TnVariable* source) {
  TnVariable* stored = member(source, "master_root");
  state->stack[0].InitFrom(program, state->masterRoot, stored);
  for (int32_t i = 1; i <= state->stackPosition; i++) {
    stored = tnVariable_Array_Element(1, member(stored, "children"), 1);
    state->stack[i - 1].AddChildFrom(program, &state->stack[i], stored, context->colon);
  }
}

}  // namespace
}  // namespace archive

using namespace archive;

// xml_parse_section_init(filepath, location, level): 1 when the file opened for section parsing.
TARN_EXPORT int bi_xml_parse_section_init(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  int32_t length = 0;
  char* path = tnVariable_Value_NS(argument(parameters, 0), &length);
  int32_t location = location_parameter(argument(parameters, 1));
  int32_t level = tnVariable_Value_Integer(argument(parameters, 2));
  TnFile* file = tnFile_Open(program, location, path, length, 1);
  if (!file) {
    tnProgram_Free(program, path);
    tnVariable_SetValue_Integer(result, 0);
    return 0;
  }
  XmlParseContext* context = xml_context_get(program, nullptr);
  XmlParseState* state = xml_state_new(program, file);
  state->level = level;
  state->filePath = path;
  state->filePathLength = length;
  state->fileLocation = location;
  replace_section(context, state);
  tnVariable_SetValue_Integer(result, 1);
  return 0;
}

// xml_parse_section(&output, &eof): the next section below output.<root>; 1
// parsed, 0 on an error (which ends the section parsing).
TARN_EXPORT int bi_xml_parse_section(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  TnVariable* output = argument(parameters, 0);
  XmlParseContext* context = xml_context_get(program, output);
  int32_t parsed = 0, eof = 0;
  if (!context->section) {
    xml_set_error(context, 0, "Persistent section-parsing context does not exist");
  } else {
    context->current = context->section;
    parsed = xml_parse_run(program, context, output, &eof);
    if (!parsed) {
      context->current = nullptr;
      replace_section(context, nullptr);
    } else if (!eof) {
      context->section->restart = 1;
    }
  }
  tnVariable_SetValue_Integer(argument(parameters, 1), eof);
  tnVariable_SetValue_Integer(result, parsed);
  return 0;
}

// xml_parse_section_getstate(&target): 1 when the section position was saved into target.
TARN_EXPORT int bi_xml_parse_section_getstate(TnProgram* program, TnVariableHash* parameters, TnVariable* result,
                                              void**) {
  XmlParseContext* context = xml_context_find(program);
  XmlParseState* state = context ? context->section : nullptr;
  TnVariable* target = argument(parameters, 0);
  if (state) {
    set_integer(target, "restart", state->restart);
    set_integer(target, "level", state->level);
    set_integer(target, "lineno", state->line);
    set_integer(target, "file_pos", state->positionBase + state->bufferPosition);
    set_integer(target, "found_root_tag", state->rootFound);
    tnVariable_SetValue(tnVariable_Struct_Member("root_name", 4, target, 1), state->rootName ? state->rootName : "",
                        state->rootNameLength);
    set_text(target, "filepath", state->filePath, state->filePathLength);
    set_integer(target, "file_location", state->fileLocation);
    set_integer(target, "stack_pos", state->stackPosition);
    TnVariable* level = new_member(target, "master_root");
    if (state->rootFound) state->stack[0].CopyTo(level);
    for (int32_t i = 1; i < state->stackPosition && i < state->level; i++) {
      const XmlElement& open = state->stack[i];
      TnVariable* deeper = tnVariable_Allocate("", 0, nullptr, 0);
      char* key = xml_key(program, open.name, open.nameLength, context->colon);
      tnVariable_Set_Array_Element(1, deeper, tnVariable_Struct_Member(key, open.nameLength, member(level, "tags"), 1));
      tnProgram_Free(program, key);
      tnVariable_Set_Array_Element(1, deeper, member(level, "children"));
      state->stack[i].CopyTo(deeper);
      tnVariable_Free(deeper);
      level = deeper;
    }
  }
  tnVariable_SetValue_Integer(result, state ? 1 : 0);
  return 0;
}

// xml_parse_section_setstate(&source): section parsing continues where a
// saved state left it; 1 when the file reopened at the saved position.
TARN_EXPORT int bi_xml_parse_section_setstate(TnProgram* program, TnVariableHash* parameters, TnVariable* result,
                                              void**) {
  TnVariable* source = argument(parameters, 0);
  XmlParseContext* context = xml_context_get(program, nullptr);
  XmlParseState* state = xml_state_new(program, nullptr);
  replace_section(context, state);
  xml_clear_error(context);
  state->restart = integer_of(source, "restart");
  state->level = integer_of(source, "level");
  state->line = integer_of(source, "lineno");
  state->positionBase = integer_of(source, "file_pos");
  state->rootFound = integer_of(source, "found_root_tag") ? 1 : 0;
  state->rootName = tnVariable_Value_NS(tnVariable_Struct_Member("root_name", 4, source, 1), &state->rootNameLength);
  state->filePath = text_of(source, "filepath", &state->filePathLength);
  state->fileLocation = integer_of(source, "file_location");
  // A saved position that does not fit the element stack is brought within it:
  // no open element without a root, none beyond the stack, nothing to drop at the root.
  int32_t position = integer_of(source, "stack_pos");
  if (!state->rootFound || position < 0) position = 0;
  if (position > state->stackCapacity - 1) position = state->stackCapacity - 1;
  if (position == 0) state->restart = 0;
  state->stackPosition = position;
  if (state->rootFound) rebuild_stack(program, context, state, source);

  state->file = tnFile_Open(program, state->fileLocation, state->filePath, state->filePathLength, 1);
  int32_t reopened = state->file && tnFile_Seek(state->file, state->positionBase) == state->positionBase;
  tnVariable_SetValue_Integer(result, reopened);
  return 0;
}
