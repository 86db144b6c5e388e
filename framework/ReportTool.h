// What the report tools share beside the log reader: their long options,
// their report lines and their messages.
#pragma once

#include <cstdint>

#include "framework/String.h"

class File;
class ConsoleApplication;

// "help" (any case) prints usage with the program name, "version" prints
// "5.20" without a newline; true when it was one of them and the run ends.
bool report_long_option(const char* name, const char* usage, const char* program_name);

// A line of a report: ended by CR LF in a report file, by LF on standard output.
void write_report_line(File* output, const String& text);

// The program name, ": ", message and a newline as a message; returns 1, the
// exit status of a run that fails with it.
int32_t report_error(ConsoleApplication* application, const String& message);
