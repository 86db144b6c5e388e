// The three template builtins: compile a template into a program file, the
// same listing the items it uses, and dump its parse tree into the page.
#include <cstdint>

#include "builtins/Template/ApiFile.h"
#include "builtins/Template/TemplateLibrary.h"
#include "framework/Application.h"
#include "framework/Dictionary.h"
#include "framework/MD5.h"
#include "template/Compiler.h"
#include "template/Expression.h"
#include "template/Parser.h"

namespace templatelib {

namespace {

constexpr BuiltinFunction functions[] = {TNBTEMPLATE_FUNCTIONS(TARN_BUILTIN_ROW) binding::end_of_table};
constexpr BuiltinFunctionTable table = {1, functions};

enum Parameter { Signat, Source, SourceItems, Target, Errors };

const char* text_of(TnVariable* variable, int32_t* length) { return tnVariable_Value(variable, length); }

void set_error(TnVariable* errors, const String& text) { tnVariable_SetValue(errors, text.CStr(), -1); }

// One compile: the objects a call builds, used once and deleted in the reverse order.
struct Compilation {
  APIFileManager files;
  Dictionary names;
  tmpl::ExternalFunctionLookup lookup;
  tmpl::tcCompiler compiler;
  tmpl::tcParser parser;

  Compilation(TnProgram* program, bool validate)
      : files(program), lookup(program, tnProgram_Lookup_ExternalFunction, &names),
        compiler(&files, &names, &lookup, validate ? 1 : 0) {}

  // Parses, compiles and writes; false with the text for the errors parameter.
  bool Run(TnVariableHash* parameters, const char* target, String* error) {
    int32_t length = 0;
    const char* signat = text_of(tnVariableHash_Index(parameters, Signat), &length);
    unsigned char signature[16];
    MD5().Digest(signat, uint32_t(length), signature);
    const char* source = text_of(tnVariableHash_Index(parameters, Source), &length);
    parser.SetSource(source, length);
    if (!parser.Parse() || !parser.Compile(&compiler)) {
      *error = parser.Error();
      return false;
    }
    if (!compiler.CheckClosed() || !compiler.Write(target, signature)) {
      *error = compiler.ErrorText(nullptr, true);
      return false;
    }
    return true;
  }
};

// The item names a template may use, from the elements of sourceitems.
void add_valid_items(tmpl::tcCompiler& compiler, TnVariable* items) {
  if (tnVariable_Array_Max(items) == 0) return;
  TnVariableList* list = tnVariableList_Allocate();
  tnVariable_Aggregate_List(items, list);
  for (TnVariable* item = tnVariableList_First(list); item; item = tnVariableList_Next(list)) {
    int32_t length = 0;
    const char* name = tnVariable_Value(item, &length);
    compiler.AddValidItem(name, length);
  }
  tnVariableList_Free(list);
}

}  // namespace

// tarn_template_compile(signat, &source, &sourceitems, target, &errors): 1 when
// the program file was written.
int bi_tarn_template_compile(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  int32_t length = 0;
  char* target = tnVariable_Value_NS(tnVariableHash_Index(parameters, Target), &length);
  bool ok;
  String error;
  {
    Compilation compilation(program, true);
    add_valid_items(compilation.compiler, tnVariableHash_Index(parameters, SourceItems));
    ok = compilation.Run(parameters, target, &error);
  }
  tnProgram_Free(program, target);
  if (!ok) set_error(tnVariableHash_Index(parameters, Errors), error);
  tnVariable_SetValue_Integer(result, ok ? 1 : 0);
  return 0;
}

// The same, accepting every item, and listing the items used in sourceitems.
int bi_tarn_template_compile_itemlist(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  int32_t length = 0;
  const char* target = text_of(tnVariableHash_Index(parameters, Target), &length);
  Compilation compilation(program, false);
  String error;
  bool ok = compilation.Run(parameters, target, &error);
  if (ok) {
    TnVariable* items = tnVariableHash_Index(parameters, SourceItems);
    tnVariable_SetValue_Integer(items, 0);
    int32_t i = 0;
    HashTable<String>& used = compilation.compiler.UsedItems();
    for (String* name = used.First(); name; name = used.Next())
      tnVariable_SetValue(tnVariable_Array_Element(++i, items, 1), name->CStr(), name->length);
  } else {
    set_error(tnVariableHash_Index(parameters, Errors), error);
  }
  tnVariable_SetValue_Integer(result, ok ? 1 : 0);
  return 0;
}

// tarn_template_compile_dump(&source, &errors): the parse tree into the page.
int bi_tarn_template_compile_dump(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  int32_t length = 0;
  const char* source = text_of(tnVariableHash_Index(parameters, 0), &length);
  tmpl::tcParser parser;
  parser.SetSource(source, length);
  bool ok = parser.Parse();
  // The engine's program record begins with its application object.
  TarnApplication* application = engine_application(program);
  parser.Dump(application->GetOutput());
  if (!ok) set_error(tnVariableHash_Index(parameters, 1), parser.Error());
  tnVariable_SetValue_Integer(result, ok ? 1 : 0);
  return 0;
}

}  // namespace templatelib

TARN_EXPORT const BuiltinFunctionTable* tarn_function_table() { return &templatelib::table; }
