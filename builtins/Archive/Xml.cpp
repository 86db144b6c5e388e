// The whole-document XML builtins, the last error and the colon replacement.
#include "builtins/Archive/Archive.h"
#include "builtins/Archive/Xml.h"

namespace archive {
namespace {

// Parses with a state of its own while any section state waits aside; frees the state.
int32_t parse_whole(TnProgram* program, XmlParseContext* context, XmlParseState* state, TnVariable* output) {
  context->current = state;
  int32_t eof = 0;
  int32_t parsed = xml_parse_run(program, context, output, &eof);
  context->current = context->section;
  xml_state_free(program, state);
  return parsed;
}

}  // namespace
}  // namespace archive

using namespace archive;

// xml_parse(filepath, location, &output): 1 when the file parsed into output.<root>.
TARN_EXPORT int bi_xml_parse(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  HostText path(program, argument(parameters, 0));
  int32_t location = location_parameter(argument(parameters, 1));
  TnVariable* output = argument(parameters, 2);
  XmlParseContext* context = xml_context_get(program, nullptr);
  int32_t parsed = 0;
  if (TnFile* file = tnFile_Open(program, location, path.text, path.length, 1))
    parsed = parse_whole(program, context, xml_state_new(program, file), output);
  else
    xml_set_error(context, 0, "Unable to open file %.*s", path.length, path.text);
  tnVariable_SetValue_Integer(result, parsed);
  return 0;
}

// xml_parse_var(&var, &output): 1 when var's text parsed into output.<root>.
TARN_EXPORT int bi_xml_parse_var(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  TnVariable* var = argument(parameters, 0);
  TnVariable* output = argument(parameters, 1);
  XmlParseContext* context = xml_context_get(program, nullptr);
  int32_t parsed = 0;
  if (var == output) {
    // The output would replace the text being read: parse a copy of it.
    TnVariable* copy = tnVariable_Allocate("", 0, nullptr, 0);
    tnVariable_SetValue_Variable(copy, var);
    parsed = parse_whole(program, context, xml_state_new_text(program, copy), output);
    tnVariable_Free(copy);
  } else {
    parsed = parse_whole(program, context, xml_state_new_text(program, var), output);
  }
  tnVariable_SetValue_Integer(result, parsed);
  return 0;
}

// xml_parse_error(&lineno, &error): the last error's line and text; the result is empty.
TARN_EXPORT int bi_xml_parse_error(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  if (XmlParseContext* context = xml_context_find(program)) {
    tnVariable_SetValue_Integer(argument(parameters, 0), context->errorLine);
    tnVariable_SetValue(argument(parameters, 1), context->error ? context->error : "", context->errorLength);
  }
  tnVariable_SetValue(result, "", 0);
  return 0;
}

// xml_parse_set_colon_replacement(colon): the replacement so far as a one-byte
// text; the first byte of colon replaces ':' in member names from now on.
TARN_EXPORT int bi_xml_parse_set_colon_replacement(TnProgram* program, TnVariableHash* parameters, TnVariable* result,
                                                   void**) {
  XmlParseContext* context = xml_context_get(program, nullptr);
  int32_t length = 0;
  const char* colon = tnVariable_Value(argument(parameters, 0), &length);
  if (length == 0) return 0;
  tnVariable_SetValue(result, &context->colon, 1);
  context->colon = colon[0];
  return 0;
}
