/*
 * Helpers the report tools share: long-option handling, report lines written to a file or standard
 * output, and error messages.
 */
#include "framework/ReportTool.h"

#include <cstdio>

#include "framework/Application.h"
#include "framework/File.h"
#include "framework/Hash.h"

bool report_long_option(const char* name, const char* usage, const char* program_name) {
  if (equals_nocase(name, "help")) {
    // usage serves as the printf format and receives the program name as its argument.
    printf(usage, program_name);
    return true;
  }
  if (equals_nocase(name, "version")) {
    fputs("5.20", stdout);
    return true;
  }
  return false;
}

void write_report_line(File* output, const String& text) {
  if (output) {
    String line(text);
    line.Append("\r\n", 2);
    output->Write(line.data, line.length);
  } else {
    fwrite(text.CStr(), 1, size_t(text.length), stdout);
    fputc('\n', stdout);
  }
}

int32_t report_error(ConsoleApplication* application, const String& message) {
  application->WriteMessage(message);
  return 1;
}
