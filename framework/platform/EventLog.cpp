// The event log functions of EventLog.h on syslog(3).
#include "framework/platform/EventLog.h"

#include <syslog.h>

#include <string>

namespace sys {

struct EventSource {
  std::string name;  // syslog keeps a pointer to the identity: it lives here
};

namespace {

constexpr int kLocalFacilities[] = {LOG_LOCAL0, LOG_LOCAL1, LOG_LOCAL2, LOG_LOCAL3,
                                    LOG_LOCAL4, LOG_LOCAL5, LOG_LOCAL6, LOG_LOCAL7};

int facility_of(uint32_t id) {
  uint32_t code = (id >> 16) & 0xFFF;
  return code >= 2 && code <= 9 ? kLocalFacilities[code - 2] : LOG_USER;
}

int severity_of(uint16_t type) {
  switch (type) {
    case EventError: return LOG_ERR;
    case EventWarning: return LOG_WARNING;
    case EventInformation: return LOG_NOTICE;
    default: return LOG_INFO;
  }
}

}  // namespace

EventSource* register_event_source(const char* name) { return name ? new EventSource{name} : nullptr; }

bool report_event(EventSource* source, uint16_t type, uint16_t, uint32_t id, int32_t count,
                  const char* const* strings) {
  if (!source) return false;
  std::string text;
  for (int32_t i = 0; i < count; i++) text.append(i ? ": " : "").append(strings[i] ? strings[i] : "");
  // The identity is process-wide: each record names its own source.
  openlog(source->name.c_str(), LOG_NDELAY, LOG_USER);
  syslog(facility_of(id) | severity_of(type), "%s", text.c_str());
  return true;
}

void deregister_event_source(EventSource* source) {
  if (!source) return;
  closelog();
  delete source;
}

}  // namespace sys
