// The Windows event log on syslog: an event source is a syslog identity, and
// an event is one syslog record of the source.
#pragma once

#include <cstdint>

namespace sys {

// Event types as the event log numbers them.
enum EventType : uint16_t { EventSuccess = 0, EventError = 1, EventWarning = 2, EventInformation = 4 };

struct EventSource;

// A source named for its records; null only without a name.
EventSource* register_event_source(const char* name);

// One record of the source: the strings joined by ": ", at the severity of
// the type (error err, warning warning, information notice, success info) and
// the facility of the event id's facility field (1 user, 2 to 9 local0 to
// local7, any other user). The category and the rest of the id have no place
// in a syslog record. False when the record could not be written.
bool report_event(EventSource* source, uint16_t type, uint16_t category, uint32_t id, int32_t count,
                  const char* const* strings);

void deregister_event_source(EventSource* source);

}  // namespace sys
