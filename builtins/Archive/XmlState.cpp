// The XML parser's per-program record and parse states, their errors, and
// the growing buffers, all in host memory.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "builtins/Archive/Xml.h"

namespace archive {

namespace {

// sizeof counts the array's terminating NUL, so subtracting one gives the key's text length;
// registration and lookup both pass this length, so they name the same record.
constexpr int32_t record_key_length = sizeof(record_key) - 1;

// Release callback of the persistent record: frees any section state (which also closes its file),
// then the error text, then the context itself, which is why the context goes last.
void xml_context_release(TnProgram* program, void* data) {
  auto* context = static_cast<XmlParseContext*>(data);
  if (context->section) xml_state_free(program, context->section);
  tnProgram_Free(program, context->error);
  tnProgram_Free(program, context);
}

// The zeroed block leaves section, current and error null and all lengths zero; colon starts as
// ':' so xml_key copies names unchanged until it is set otherwise.
XmlParseContext* xml_context_new(TnProgram* program) {
  auto* context = static_cast<XmlParseContext*>(tnProgram_Allocate(program, sizeof(XmlParseContext)));
  std::memset(context, 0, sizeof *context);
  context->program = program;
  context->colon = ':';
  tnProgram_Register_Persistent(program, record_key, record_key_length, context, xml_context_release);
  return context;
}

// Allocates count objects and zeroes them; the byte count is multiplied in int32 for the
// allocation and in size_t for the memset.
template <typename T>
T* zeroed(TnProgram* program, int32_t count = 1) {
  auto* block = static_cast<T*>(tnProgram_Allocate(program, int32_t(sizeof(T)) * count));
  std::memset(static_cast<void*>(block), 0, sizeof(T) * size_t(count));
  return block;
}

// Shared start of file and text states: line numbers start at 1, and the stack's slots start with
// null names, which xml_state_free relies on to skip unused slots.
XmlParseState* state_new(TnProgram* program) {
  auto* state = zeroed<XmlParseState>(program);
  state->line = 1;
  state->masterRoot = tnVariable_Allocate("", 0, nullptr, 0);
  state->stack = zeroed<XmlElement>(program, stack_capacity);
  state->stackCapacity = stack_capacity;
  return state;
}

}  // namespace

Buffer::Buffer(TnProgram* program, int32_t capacity)
    : program(program),
      bytes(static_cast<char*>(tnProgram_Allocate(program, capacity))),
      length(0),
      capacity(capacity) {}

Buffer::~Buffer() { tnProgram_Free(program, bytes); }

// Grows geometrically, so that long texts and tokens cost linear time.
void Buffer::Append(const char* data, int32_t n) {
  // Zero or negative counts return before any growth, so empty appends never allocate.
  if (n <= 0) return;
  if (int64_t(length) + n > capacity) {
    // The new size is the larger of double the capacity and the exact need. For example, capacity
    // 16 and length 10: adding 4 fits, adding 20 needs 30 and gets 32, adding 40 needs 50 and gets
    // 50.
    int64_t wanted = int64_t(capacity) * 2 > int64_t(length) + n ? int64_t(capacity) * 2 : int64_t(length) + n;
    if (wanted > INT32_MAX - 1) wanted = INT32_MAX - 1;
    auto* grown = static_cast<char*>(tnProgram_Allocate(program, int32_t(wanted)));
    // Only the used length is copied, not the whole old capacity.
    std::memcpy(grown, bytes, size_t(length));
    tnProgram_Free(program, bytes);
    bytes = grown;
    capacity = int32_t(wanted);
  }
  std::memcpy(bytes + length, data, size_t(n));
  length += n;
}

// Looks up only and never creates, so getstate can report 0 without making a context.
XmlParseContext* xml_context_find(TnProgram* program) {
  return static_cast<XmlParseContext*>(tnProgram_Lookup_Persistent(program, record_key, record_key_length));
}

// Creates the context on first use; once a section has found its root, output's member named after
// the root becomes masterRoot, so the caller sees the tree built so far.
XmlParseContext* xml_context_get(TnProgram* program, TnVariable* output) {
  XmlParseContext* context = xml_context_find(program);
  if (!context) context = xml_context_new(program);
  XmlParseState* section = context->section;
  if (section && section->rootFound && output)
    tnVariable_Set_Struct_Member(section->rootName, section->rootNameLength, section->masterRoot, output);
  return context;
}

// The state owns a chunk_size read buffer, flagged by ownsBuffer for xml_state_free; file may be
// null, as setstate opens it later.
XmlParseState* xml_state_new(TnProgram* program, TnFile* file) {
  XmlParseState* state = state_new(program);
  state->file = file;
  state->buffer = static_cast<char*>(tnProgram_Allocate(program, chunk_size));
  state->bufferCapacity = chunk_size;
  state->ownsBuffer = 1;
  return state;
}

// The variable's text serves as the whole buffer, already loaded, so length equals capacity;
// ownsBuffer stays zero, so xml_state_free does not free it.
XmlParseState* xml_state_new_text(TnProgram* program, TnVariable* variable) {
  XmlParseState* state = state_new(program);
  int32_t length = 0;
  state->buffer = const_cast<char*>(tnVariable_Value(variable, &length));
  state->bufferLength = state->bufferCapacity = length;
  return state;
}

void xml_state_free(TnProgram* program, XmlParseState* state) {
  if (state->file) tnFile_Close(state->file);
  tnVariable_Free(state->masterRoot);
  tnProgram_Free(program, state->rootName);
  // Scans every slot up to capacity, not only up to stackPosition; slots never used are still null
  // and are skipped.
  for (int32_t i = 0; i < state->stackCapacity; i++)
    if (state->stack[i].name) state->stack[i].FreeName(program);
  tnProgram_Free(program, state->stack);
  if (state->ownsBuffer) tnProgram_Free(program, state->buffer);
  tnProgram_Free(program, state->filePath);
  tnProgram_Free(program, state);
}

void xml_set_error(XmlParseContext* context, int32_t line, const char* format, ...) {
  TnProgram* program = context->program;
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  // The first pass with a null buffer only measures; va_copy is needed because this pass uses up
  // the argument list. For example, "line %d" with 12 measures 7, and 8 bytes are allocated.
  int32_t length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  tnProgram_Free(program, context->error);
  context->error = static_cast<char*>(tnProgram_Allocate(program, length + 1));
  std::vsnprintf(context->error, size_t(length) + 1, format, again);
  va_end(again);
  context->errorLength = length;
  context->errorCapacity = length + 1;
  context->errorLine = line;
  // An error ends the parse for good: a section parse cannot go on after it.
  if (context->current && context->current->file) {
    tnFile_Close(context->current->file);
    // Clearing the pointer keeps xml_state_free from closing the same file again.
    context->current->file = nullptr;
  }
}

// Resets every error field; setstate calls it so a restored section starts without the old
// message.
void xml_clear_error(XmlParseContext* context) {
  tnProgram_Free(context->program, context->error);
  context->error = nullptr;
  context->errorLength = context->errorCapacity = context->errorLine = 0;
}

// Returns a NUL-terminated copy that the caller frees, with each ':' replaced by colon; for
// example "ns:item" with colon '_' gives "ns_item".
char* xml_key(TnProgram* program, const char* name, int32_t length, char colon) {
  auto* key = static_cast<char*>(tnProgram_Allocate(program, length + 1));
  for (int32_t i = 0; i < length; i++) key[i] = name[i] == ':' ? colon : name[i];
  key[length] = '\0';
  return key;
}

}  // namespace archive
