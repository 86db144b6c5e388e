// TNBLogging's name tables: priorities, facilities and options of the
// syslog-style interface, found by name in any letter case.
#pragma once

#include <cstdint>

namespace logging {

enum class NameTable { Priorities = 0, Facilities = 1, Options = 2 };

// log_name_lookup: the value of the word in the table, or 0 when absent.
int32_t log_name_lookup(NameTable table, const char* word, int32_t length);

// log_next_word: the next word of text (separated by runs of ',' and ' ')
// from *position; false at the end.
bool log_next_word(const char* text, int32_t* position, const char** word, int32_t* length);

}  // namespace logging
