// The XML parser of TNBArchive: the per-program record, the state of one
// parse, and the builder of each element's script variables.
#pragma once

#include <cstdint>

#include "builtins/binding/BuiltinLibrary.h"

namespace archive {

constexpr int32_t stack_capacity = 512;
constexpr int32_t chunk_size = 8192;
constexpr char record_key[] = "XML_PARSE";

// A growing host block: the parser's token and text buffers.
struct Buffer {
  TnProgram* program;
  char* bytes;
  int32_t length;
  int32_t capacity;

  Buffer(TnProgram* program, int32_t capacity);
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer();
  void Append(const char* data, int32_t n);
};

// Builds one element: its variable and the members made so far. Lives in a
// slot of the element stack; the slot keeps its name buffer for reuse.
struct XmlElement {
  char* name;
  int32_t nameLength;
  int32_t nameCapacity;
  TnVariable* element;
  TnVariable* children;
  TnVariable* tags;
  TnVariable* value;
  TnVariable* attribute;
  TnVariable* currentAttribute;

  // Takes element as this slot's element, with its "name", "lineno" and "offset".
  void Init(TnProgram* program, TnVariable* variable, const char* text, int32_t length, int32_t line, int32_t offset);
  // As Init, name, place and attributes taken from a saved element.
  void InitFrom(TnProgram* program, TnVariable* variable, TnVariable* stored);
  // Makes the next child, tags.<key>[n] and children[n], and puts it in slot child.
  void AddChild(TnProgram* program, XmlElement* child, const char* text, int32_t length, int32_t line, int32_t offset,
                bool fresh, char colon);
  // As AddChild, name, place and attributes taken from a saved element.
  void AddChildFrom(TnProgram* program, XmlElement* child, TnVariable* stored, char colon);
  void AddAttribute(const char* text, int32_t length, char colon);
  void SetAttributeValue(const char* text, int32_t length);
  void SetValue(const char* text, int32_t length);
  void ClearChildren();
  // Copies name, lineno, offset and attributes to target.
  void CopyTo(TnVariable* target);
  void FreeName(TnProgram* program);
};

struct XmlParseState {
  TnFile* file;
  int32_t level;
  int32_t restart;
  int32_t line;
  int32_t positionBase;
  int32_t rootFound;
  char* rootName;
  int32_t rootNameLength;
  TnVariable* masterRoot;
  XmlElement* stack;
  int32_t stackCapacity;
  int32_t stackPosition;
  char* buffer;
  int32_t bufferLength;
  int32_t bufferPosition;
  int32_t bufferCapacity;
  int32_t ownsBuffer;
  char* filePath;
  int32_t filePathLength;
  int32_t fileLocation;
};

struct XmlParseContext {
  TnProgram* program;
  XmlParseState* section;
  char colon;
  char* error;
  int32_t errorLength;
  int32_t errorCapacity;
  int32_t errorLine;
  XmlParseState* current;  // the state being parsed, whose file an error closes
};

// The program's record, made on first use; with output, a section root found
// earlier is stored again as output.<root name>.
XmlParseContext* xml_context_get(TnProgram* program, TnVariable* output);
// The record if it exists.
XmlParseContext* xml_context_find(TnProgram* program);
// A state over a host file (taken over), or over a variable's text (lent).
XmlParseState* xml_state_new(TnProgram* program, TnFile* file);
XmlParseState* xml_state_new_text(TnProgram* program, TnVariable* variable);
void xml_state_free(TnProgram* program, XmlParseState* state);
// Replaces the last error and closes the current state's file.
void xml_set_error(XmlParseContext* context, int32_t line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void xml_clear_error(XmlParseContext* context);
// Runs the parser on the context's current state: 1 parsed (eof set at the
// end of the input), 0 on an error.
int32_t xml_parse_run(TnProgram* program, XmlParseContext* context, TnVariable* output, int32_t* eof);
// A host copy of a name with every ':' replaced by colon.
char* xml_key(TnProgram* program, const char* name, int32_t length, char colon);

}  // namespace archive
