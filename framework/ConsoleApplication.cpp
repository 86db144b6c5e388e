/*
 * Builds the console program's environment: an owned ConsoleOutput with an 8192-byte buffer, the
 * program name from the first argument, and a 128-byte host name buffer filled by sys::host_name.
 * Accessors hand these out, and SetOutput swaps in another output and hands the previous one back
 * to the caller. WriteMessage prefixes each message with the program name and sends it through
 * WriteErrorString. ScanOptions walks the arguments from index 1 and passes each option to the
 * short or long option handlers.
 */
#include "framework/Application.h"
#include "framework/Output.h"
#include "framework/platform/Process.h"

namespace {

constexpr int32_t console_buffer_size = 8192;
constexpr size_t host_name_size = 128;

// The invocation name after its last '/' or '\', an extension included.
const char* name_after_separator(const char* path) {
  // With no arguments the name is empty; "bin\\tool.exe" gives "tool.exe".
  if (!path) return "";
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

}  // namespace

ConsoleApplication::ConsoleApplication(int argument_count, char** arguments)
    : output(new ConsoleOutput(console_buffer_size)),
      program_name(name_after_separator(argument_count > 0 ? arguments[0] : nullptr)),
      host_name(new char[host_name_size]),
      argc(argument_count),
      argv(arguments) {
  sys::host_name(host_name, host_name_size);
}

ConsoleApplication::~ConsoleApplication() {
  // Deletes whatever output is current, which after SetOutput is the last one set.
  delete output;
  delete[] host_name;
}

Configuration* ConsoleApplication::GetConfiguration() { return nullptr; }
const char* ConsoleApplication::GetProgramName() { return program_name; }
const char* ConsoleApplication::GetHostName() { return host_name; }
Output* ConsoleApplication::GetOutput() { return output; }

Output* ConsoleApplication::SetOutput(Output* new_output) {
  Output* previous = output;
  output = new_output;
  return previous;
}

int32_t ConsoleApplication::Auxiliary14(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t ConsoleApplication::Auxiliary15(int32_t) { return 0; }
const char* ConsoleApplication::GetLockHostName() { return host_name; }
int32_t ConsoleApplication::StaleLockSeconds() { return 60; }
void ConsoleApplication::Auxiliary25(int32_t) {}
int32_t ConsoleApplication::LoadSSL(String*) { return 0; }
int32_t ConsoleApplication::Auxiliary39(int32_t) { return 0; }

int32_t ConsoleApplication::WriteMessage(const String& text) {
  // Program "tool" and text "bad" give "tool: bad\n".
  String line(program_name);
  line += ": ";
  line += text;
  line += "\n";
  return WriteErrorString(line);
}

int32_t ConsoleApplication::CopyText(const char* text, String* out, int32_t, int32_t) {
  out->Assign(text ? text : "");
  return 1;
}

// Options run until the first argument without a leading '-'. A letter that
// takes a value takes the next argument whatever it looks like, and ends its
// cluster; a lone "-" is skipped; "--name" is a long option.
int32_t ConsoleApplication::ScanOptions() {
  // Returns the index of the first non-option argument, or -1 once a handler refuses. With argv
  // {"p","-ab","x","f"} where b takes a value: a gets null, b gets "x", and 3 is returned.
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const char* argument = argv[i];
    if (argument[1] == '-') {
      const char* name = argument + 2;
      // The value is null when the option takes one but no argument is left.
      const char* value = LongOptionTakesArgument(name) && i + 1 < argc ? argv[++i] : nullptr;
      if (!HandleLongOption(name, value)) return -1;
      continue;
    }
    for (const char* letter = argument + 1; *letter; ++letter) {
      if (!ShortOptionTakesArgument(static_cast<unsigned char>(*letter))) {
        if (!HandleShortOption(*letter, nullptr)) return -1;
        continue;
      }
      const char* value = i + 1 < argc ? argv[++i] : nullptr;
      if (!HandleShortOption(*letter, value)) return -1;
      // Letters after a value-taking letter in the same cluster are never read.
      break;
    }
  }
  return i;
}
