// TNBLogging: a syslog-style interface (open with an identity, options and a
// facility; mask priorities; write; close) on the system's event log, kept per
// program as a persistent record, with its function table.
#include <cstring>
#include <string_view>

#include "builtins/Logging/Logging.h"
#include "builtins/binding/BuiltinBody.h"
#include "framework/platform/EventLog.h"

namespace logging {

namespace {

constexpr char kContextKey[] = "Win32LoggingContext";
constexpr int32_t kContextKeyLength = sizeof kContextKey - 1;

// Bits 1 to 8: every priority.
constexpr int32_t kAllPriorities = 510;

struct EventLogContext {
  sys::EventSource* handle;  // null while the log is closed
  char* ident;
  int32_t options;
  int32_t facility;
  int32_t mask;
};

// Event type and severity code of each priority value 0-8.
struct Severity {
  uint16_t type;
  uint32_t code;
};
constexpr Severity kSeverities[] = {
    {sys::EventError, 0},   {sys::EventError, 0},       {sys::EventError, 0},
    {sys::EventError, 0},   {sys::EventError, 0},       {sys::EventWarning, 2},
    {sys::EventInformation, 3}, {sys::EventSuccess, 1}, {sys::EventSuccess, 1},
};

void close_source(EventLogContext* context) {
  if (context->handle) sys::deregister_event_source(context->handle);
  context->handle = nullptr;
}

// eventlog_context_free: the release callback of the record.
void eventlog_context_free(TnProgram* program, void* data) {
  auto* context = static_cast<EventLogContext*>(data);
  close_source(context);
  tnProgram_Free(program, context->ident);
  tnProgram_Free(program, context);
}

EventLogContext* context_of(TnProgram* program) {
  return static_cast<EventLogContext*>(tnProgram_Lookup_Persistent(program, kContextKey, kContextKeyLength));
}

EventLogContext* open_context(TnProgram* program) {
  EventLogContext* context = context_of(program);
  return context && context->handle ? context : nullptr;
}

// The argument's text, NUL-terminated.
std::string_view text_parameter(TnVariableHash* parameters, int32_t i) {
  int32_t length = 0;
  const char* text = tnVariable_Value(tnVariableHash_Index(parameters, i), &length);
  return {text, size_t(length)};
}

// OR of the table values of the text's words; with bits, of 1 << value.
int32_t words_of(const char* text, NameTable table, bool bits) {
  int32_t position = 0, length = 0, result = 0;
  const char* word;
  while (log_next_word(text, &position, &word, &length)) {
    int32_t value = log_name_lookup(table, word, length);
    if (value) result |= bits ? 1 << value : value;
  }
  return result;
}

// eventlog_open: the source named by the system variable s.server_software.
sys::EventSource* eventlog_open(TnProgram* program) {
  TnVariable* software = tnProgram_Lookup_Variable(program, "s.server_software", -1);
  int32_t length = 0;
  const char* name = software ? tnVariable_Value(software, &length) : "";
  if (EventLogContext* context = context_of(program)) close_source(context);
  return sys::register_event_source(name);
}

}  // namespace

}  // namespace logging

using namespace logging;

// (ident, logopt, facility): 1 when the event source was registered.
TARN_EXPORT TARN_BODY(bi_tarn_openlog) {
  std::string_view ident = text_parameter(parameters, 0);
  std::string_view facility = text_parameter(parameters, 2);
  int32_t options = words_of(text_parameter(parameters, 1).data(), NameTable::Options, false);
  int32_t facilityValue = log_name_lookup(NameTable::Facilities, facility.data(), int32_t(facility.size()));
  sys::EventSource* source = eventlog_open(program);
  if (!source) return tnVariable_SetValue_Integer(result, 0), 0;
  auto* context = static_cast<EventLogContext*>(tnProgram_Allocate(program, sizeof(EventLogContext)));
  context->handle = source;
  context->ident = static_cast<char*>(tnProgram_Allocate(program, int32_t(ident.size()) + 1));
  std::memcpy(context->ident, ident.data(), ident.size());
  context->ident[ident.size()] = '\0';
  context->options = options;
  context->facility = facilityValue;
  context->mask = kAllPriorities;
  tnProgram_Register_Persistent(program, kContextKey, kContextKeyLength, context, eventlog_context_free);
  return tnVariable_SetValue_Integer(result, 1), 0;
}

// 1 when an open log was closed; the record stays until the program ends.
TARN_EXPORT TARN_BODY(bi_tarn_closelog) {
  EventLogContext* context = open_context(program);
  if (context) close_source(context);
  return tnVariable_SetValue_Integer(result, context ? 1 : 0), 0;
}

// (maskpri): the priorities named become the mask of an open log.
TARN_EXPORT TARN_BODY(bi_tarn_setlogmask) {
  EventLogContext* context = open_context(program);
  if (context)
    context->mask = words_of(text_parameter(parameters, 0).data(), NameTable::Priorities, true);
  return tnVariable_SetValue_Integer(result, context ? 1 : 0), 0;
}

// (priority, message): 1 when the message was reported or masked out.
TARN_EXPORT TARN_BODY(bi_tarn_writelog) {
  const char* words = text_parameter(parameters, 0).data();
  int32_t facility = 0, priority = 0, position = 0, length = 0;
  const char* word;
  while (log_next_word(words, &position, &word, &length)) {
    if (int32_t f = log_name_lookup(NameTable::Facilities, word, length)) facility = f;
    else if (int32_t p = log_name_lookup(NameTable::Priorities, word, length)) priority = p;
  }
  EventLogContext* context = open_context(program);
  if (!context) return tnVariable_SetValue_Integer(result, 0), 0;
  if (!(context->mask & (1 << priority))) return tnVariable_SetValue_Integer(result, 1), 0;
  if (!facility) facility = context->facility ? context->facility : 1;
  const Severity& severity = kSeverities[priority];
  uint32_t id = severity.code << 30 | uint32_t(facility) << 16 | (severity.code + 1);
  const char* strings[] = {context->ident, text_parameter(parameters, 1).data()};
  bool reported = sys::report_event(context->handle, severity.type, 256, id, 2, strings);
  return tnVariable_SetValue_Integer(result, reported ? 1 : 0), 0;
}

namespace {

using binding::row;

// maskpri, priority and message are stored shorter than their texts.
constexpr BuiltinFunction functions[] = {
    row<"tarn_openlog", "ident", "logopt", "facility">(bi_tarn_openlog),
    row<"tarn_closelog">(bi_tarn_closelog),
    row<"tarn_setlogmask", binding::Name{"maskpri", 5}>(bi_tarn_setlogmask),
    row<"tarn_writelog", binding::Name{"priority", 5}, binding::Name{"message", 6}>(bi_tarn_writelog),
    binding::end_of_table,
};

const BuiltinFunctionTable table = {1, functions};

}  // namespace

TARN_EXPORT const BuiltinFunctionTable* tarn_function_table() { return &table; }
