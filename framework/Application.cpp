/*
 * Base application state: log event names, log filter parsing, timeouts, the language and database
 * settings, and error output. Each timeout deadline is worked out from configured seconds, and
 * CheckTimeouts raises the expired flags that readers such as GlobalTimeoutExpired return. Each
 * setter bumps a serial before it assigns, so a caller holding an old serial can tell that the
 * value changed.
 */
#include "framework/Application.h"

#include <algorithm>
#include <cstring>

#include "framework/Number.h"
#include "framework/Output.h"

// LogEventName searches this table linearly.
const LogEventNameEntry log_event_names[log_event_name_count] = {
    {LogFunctionCall, "Function Call"},
    {LogFunctionParameter, "Function Parameter"},
    {LogFunctionReturnValue, "Function Return Value"},
    {LogFunctionReturn, "Function Return"},
    {LogExternalFunctionCall, "External Function Call"},
    {LogExternalFunctionParameter, "External Function Parameter"},
    {LogExternalFunctionReturnValue, "External Function Return Value"},
    {LogExternalFunctionReturn, "External Function Return"},
    {LogTnDOEnter, "TnDO Enter"},
    {LogTnDOExit, "TnDO Exit"},
    {LogTnCALL, "TnCALL"},
    {LogTnSMTP, "TnSMTP"},
    {LogApplicationTimedOut, "Application Timed Out"},
    {LogRuntimeError, "Runtime Error"},
    {LogFatalError, "Fatal Error"},
    {LogTrace, "Trace"},
};

Configuration::~Configuration() = default;

// The name is copied as exactly length bytes, with no terminating NUL.
LogFilterEntry::LogFilterEntry(const char* name_text, int32_t length, int32_t first, int32_t last)
    : name(new char[static_cast<size_t>(length)]), name_length(length), from(first), to(last) {
  memcpy(name, name_text, static_cast<size_t>(length));
}

LogFilterEntry::~LogFilterEntry() { delete[] name; }

TarnApplication::TarnApplication() = default;

TarnApplication::~TarnApplication() = default;

// The base application provides none of these.
void* TarnApplication::GetAuxiliary4() { return nullptr; }
void* TarnApplication::GetAuxiliary5() { return nullptr; }
void* TarnApplication::GetAuxiliary6() { return nullptr; }

// No configuration or a setting of 0 gives deadline 0, which means no timeout.
int64_t TarnApplication::DeadlineFromSetting(int32_t setting) {
  Configuration* configuration = GetConfiguration();
  int32_t seconds = configuration ? configuration->GetInteger(setting) : 0;
  return seconds ? time_now() + seconds : 0;
}

void TarnApplication::ResetGlobalTimeout() {
  global_deadline = DeadlineFromSetting(Configuration::GlobalTimeoutSeconds);
  global_expired = 0;
}

void TarnApplication::ResetSecondaryTimeout() {
  secondary_deadline = DeadlineFromSetting(Configuration::SecondaryTimeoutSeconds);
  secondary_expired = 0;
}

void TarnApplication::ClearSecondaryTimeout() {
  secondary_deadline = 0;
  secondary_expired = 0;
}

int32_t TarnApplication::GlobalTimeoutExpired() { return global_expired; }

int32_t TarnApplication::WriteErrorText(const char* text) {
  return WriteError(text, static_cast<int32_t>(strlen(text)));
}

int32_t TarnApplication::WriteErrorString(const String& text) { return WriteError(text.data, text.length); }

// Returns 0 whatever the output does.
int32_t TarnApplication::WriteError(const char* text, int32_t length) {
  GetOutput()->WriteAndFlush(text, length);
  return 0;
}

// Reads the clock only when a deadline is set; flags are only ever set here.
void TarnApplication::CheckTimeouts() {
  ++check_count;
  // With no deadline set, no clock read is made.
  if (global_deadline <= 0 && secondary_deadline <= 0) return;
  int64_t now = time_now();
  // Strictly after: at the deadline's own second the flag is not yet set.
  if (global_deadline > 0 && global_deadline < now) global_expired = 1;
  if (secondary_deadline > 0 && secondary_deadline < now) secondary_expired = 1;
}

// -1 with no deadline; once the deadline has passed the value is negative, e.g. 3 seconds past
// gives -3.
int32_t TarnApplication::GlobalTimeoutRemaining() {
  if (global_deadline == 0) return -1;
  int64_t remaining = global_deadline - time_now();
  return static_cast<int32_t>(std::clamp<int64_t>(remaining, INT32_MIN, INT32_MAX));
}

const String& TarnApplication::GetLanguage() { return language; }
int32_t TarnApplication::LanguageSerial() { return language_serial; }
const String& TarnApplication::GetDefaultLanguage() { return default_language; }
int32_t TarnApplication::DefaultLanguageSerial() { return default_language_serial; }
const String& TarnApplication::GetDefaultDatabase() { return default_database; }
int32_t TarnApplication::DefaultDatabaseSerial() { return default_database_serial; }

const char* TarnApplication::SetLanguage(const char* text, int32_t length) {
  ++language_serial;
  return language.Assign(text, length);
}

const char* TarnApplication::SetDefaultLanguage(const char* text, int32_t length) {
  ++default_language_serial;
  return default_language.Assign(text, length);
}

const char* TarnApplication::SetDefaultDatabase(const char* text, int32_t length) {
  ++default_database_serial;
  return default_database.Assign(text, length);
}

// A loaded first routine counts as SSL being available, so LoadSSL runs only while it is null.
int32_t TarnApplication::EnsureSSL(String* error) { return ssl_routines[0] ? 1 : LoadSSL(error); }

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* skip_space(const char* p) {
  while (is_space_byte(*p)) ++p;
  return p;
}

// A run of digits as a number; 0 when there is none.
int32_t read_number(const char*& p) {
  const char* start = p;
  while (is_digit(*p)) ++p;
  if (p == start) return 0;
  int error = 0;
  return parse_int(start, static_cast<int32_t>(p - start), &error);
}

}  // namespace

// Comma-separated entries: [!]name[:from[-to]]. A text that ends right after
// a ':' loses the entry being read; the ones before it stay.
void TarnApplication::SetLogFilter(const char* text) {
  // Both lists are cleared first, so each call replaces the whole filter. Example: "!sql:3-7, web"
  // excludes sql from 3 to 7 and includes web with 0 and 0.
  include_filter.Clear();
  exclude_filter.Clear();
  const char* p = text;
  for (;;) {
    p = skip_space(p);
    bool exclude = *p == '!';
    if (exclude) p = skip_space(p + 1);
    if (!*p) return;
    // An empty entry, such as "!," or ",,", is skipped, and its '!' with it.
    if (*p == ',') {
      ++p;
      continue;
    }
    const char* name = p;
    while (*p && !is_space_byte(*p) && *p != ':' && *p != ',') ++p;
    int32_t name_length = static_cast<int32_t>(p - name);
    p = skip_space(p);
    int32_t from = 0, to = 0;
    if (*p == ':') {
      p = skip_space(p + 1);
      // A text that ends right after the ':' stops here.
      if (!*p) return;
      from = to = read_number(p);
      p = skip_space(p);
      if (*p == '-') {
        p = skip_space(p + 1);
        to = read_number(p);
      }
    }
    (exclude ? exclude_filter : include_filter)
        .Insert(new LogFilterEntry(name, name_length, from, to), ListPosition::Back);
    while (*p && *p != ',') ++p;
    if (*p) ++p;
  }
}

void TarnApplication::Auxiliary41(int32_t, int32_t) {}

// Kinds not in the table get "Unknown".
const char* TarnApplication::LogEventName(LogEventKind kind) {
  for (const auto& entry : log_event_names)
    if (entry.kind == kind) return entry.name;
  return "Unknown";
}
