// A tiny console program on the application frame, driven by the tests
// through a real process: program name, option scan, messages, exit status.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "framework/Application.h"

namespace {

class ProbeApplication : public ConsoleApplication {
public:
  using ConsoleApplication::ConsoleApplication;

  // The probe touches no network, files or external libraries, so these hooks return nulls and
  // zeros.
  NetworkManager* GetNetworkManager() override { return nullptr; }
  FileManager* GetFileManager() override { return nullptr; }
  ExternalLibraryManager* GetExternalLibraryManager() override { return nullptr; }
  int32_t Auxiliary10(int32_t) override { return 0; }
  const char* LastErrorText() override { return strerror(errno); }

  int32_t LongOptionTakesArgument(const char*) override { return 0; }
  // Only -o takes an argument. The tests expect "-vo out" to give "output out" and a trailing "-o"
  // to give "(none)".
  int32_t ShortOptionTakesArgument(unsigned char letter) override { return letter == 'o'; }

  int32_t HandleShortOption(char letter, const char* value) override {
    switch (letter) {
      case 'v': return Print("verbose");
      case 'o': return Print(String("output ") + (value ? value : "(none)"));
      // The explicit length 8 keeps the embedded NUL byte inside the message.
      case 'n': return Print(String("nul\0byte", 8));
      default: {
        String message("Unknown option -");
        message += letter;
        return PrintError(message);
      }
    }
  }

  // --help prints usage to standard output and sets stop, so Run ends with 0 after the scan. Every
  // long option returns 1.
  int32_t HandleLongOption(const char* name, const char*) override {
    if (strcmp(name, "help") == 0) {
      printf("Usage: %s [options] file...\n", GetProgramName());
      stop = true;
    }
    return 1;
  }

  // A negative scan result ends with 1. Otherwise the result is the index of the first remaining
  // argument, and an index equal to argc means no input was given.
  int Run() {
    int first = ScanOptions();
    if (first < 0) return 1;
    if (stop) return 0;
    if (first == argc) {
      PrintError("No input file specified");
      return 1;
    }
    for (int i = first; i < argc; ++i) Print(String("input ") + argv[i]);
    return 0;
  }

private:
  bool stop = false;

  // A message: program name, ": ", the text and a newline.
  int32_t PrintError(const String& message) {
    return WriteErrorString(String(GetProgramName()) + ": " + message + "\n");
  }
  // Normal messages use the same writer as errors, and the write's result is ignored here.
  int32_t Print(const String& message) {
    PrintError(message);
    return 1;
  }
};

}  // namespace

int main(int argc, char** argv) {
  ProbeApplication application(argc, argv);
  return application.Run();
}
