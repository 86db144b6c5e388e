// The application object: the services a program offers to the rest of its
// code, and the console frame with its option scan.
#pragma once

#include <cstdint>

#include "framework/List.h"
#include "framework/String.h"

class Output;
class FileManager;
class ExternalLibraryManager;
// The network client; applications only hand out the manager they created.
class NetworkManager;

// Numbered settings of a host; the console programs have none.
class Configuration {
public:
  enum Setting : int32_t {
    GlobalTimeoutSeconds = 0x1000007,
    SecondaryTimeoutSeconds = 0x1000026,
    LockRetryMilliseconds = 0x100000b,
    NetworkFlags = 0x1000018,
    ServerNameIndicationMode = 0x1000029,
  };

  virtual ~Configuration();
  virtual int32_t GetInteger(int32_t id) = 0;
};

// Kinds of runtime log records, one bit each.
enum LogEventKind : int32_t {
  LogFunctionCall = 0x10,
  LogFunctionParameter = 0x20,
  LogFunctionReturnValue = 0x40,
  LogFunctionReturn = 0x80,
  LogExternalFunctionCall = 0x100,
  LogExternalFunctionParameter = 0x200,
  LogExternalFunctionReturnValue = 0x400,
  LogExternalFunctionReturn = 0x800,
  LogTnDOEnter = 0x1000,
  LogTnDOExit = 0x2000,
  LogTnCALL = 0x100000,
  LogTnSMTP = 0x200000,
  LogApplicationTimedOut = 0x8000000,
  LogRuntimeError = 0x10000000,
  LogFatalError = 0x20000000,
  LogTrace = 0x40000000,
};

struct LogEventNameEntry {
  LogEventKind kind;
  const char* name;
};
inline constexpr int log_event_name_count = 16;
extern const LogEventNameEntry log_event_names[log_event_name_count];

// One entry of a log filter: a name (not NUL-terminated) and a range.
class LogFilterEntry {
public:
  LogFilterEntry(const char* name_text, int32_t length, int32_t first, int32_t last);
  LogFilterEntry(const LogFilterEntry&) = delete;
  LogFilterEntry& operator=(const LogFilterEntry&) = delete;
  virtual ~LogFilterEntry();

  char* name;
  int32_t name_length;
  int32_t from;
  int32_t to;
};

// The order of the virtual operations is an interface of the runtime engine:
// keep every one of them, the ones that do nothing included, in this order.
class TarnApplication {
public:
  static constexpr int ssl_routine_count = 47;

  TarnApplication();
  TarnApplication(const TarnApplication&) = delete;
  TarnApplication& operator=(const TarnApplication&) = delete;
  virtual ~TarnApplication();

  virtual NetworkManager* GetNetworkManager() = 0;
  virtual FileManager* GetFileManager() = 0;
  virtual ExternalLibraryManager* GetExternalLibraryManager() = 0;
  virtual void* GetAuxiliary4();
  virtual void* GetAuxiliary5();
  virtual void* GetAuxiliary6();
  virtual Configuration* GetConfiguration() = 0;
  virtual const char* GetProgramName() = 0;
  virtual const char* GetHostName() = 0;
  virtual int32_t Auxiliary10(int32_t argument) = 0;
  virtual const char* LastErrorText() = 0;
  virtual Output* GetOutput() = 0;
  virtual Output* SetOutput(Output* new_output) = 0;
  virtual int32_t Auxiliary14(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) = 0;
  virtual int32_t Auxiliary15(int32_t argument) = 0;
  virtual void ResetGlobalTimeout();
  virtual void ResetSecondaryTimeout();
  virtual void ClearSecondaryTimeout();
  virtual int32_t GlobalTimeoutExpired();
  virtual const char* GetLockHostName() = 0;
  virtual int32_t StaleLockSeconds() = 0;
  virtual int32_t WriteErrorText(const char* text);
  virtual int32_t WriteErrorString(const String& text);
  virtual int32_t WriteError(const char* text, int32_t length);
  virtual void Auxiliary25(int32_t argument) = 0;
  virtual void CheckTimeouts();
  virtual int32_t GlobalTimeoutRemaining();
  virtual const String& GetLanguage();
  virtual int32_t LanguageSerial();
  virtual const String& GetDefaultLanguage();
  virtual int32_t DefaultLanguageSerial();
  virtual const String& GetDefaultDatabase();
  virtual int32_t DefaultDatabaseSerial();
  virtual const char* SetLanguage(const char* text, int32_t length);
  virtual const char* SetDefaultLanguage(const char* text, int32_t length);
  virtual const char* SetDefaultDatabase(const char* text, int32_t length);
  virtual int32_t EnsureSSL(String* error);
  virtual int32_t LoadSSL(String* error) = 0;
  virtual int32_t Auxiliary39(int32_t argument) = 0;
  virtual void SetLogFilter(const char* text);
  virtual void Auxiliary41(int32_t a, int32_t b);
  virtual const char* LogEventName(LogEventKind kind);

  // The table the network client calls through; a host fills it (LoadSSL).
  void** SSLRoutineTable() { return ssl_routines; }

protected:
  // The SSL context, then the SSL, X.509 and error routines; only a host fills them.
  void* ssl_routines[ssl_routine_count] = {};
  int32_t check_count = 0;
  int32_t global_expired = 0;
  int32_t secondary_expired = 0;
  int64_t global_deadline = 0;     // seconds since 1970; 0 = none
  int64_t secondary_deadline = 0;
  List<LogFilterEntry> include_filter{true};
  List<LogFilterEntry> exclude_filter{true};
  String language{"en-US"};
  int32_t language_serial = 1;
  String default_language{"en-US"};
  int32_t default_language_serial = 1;
  String default_database{"xbase3"};
  int32_t default_database_serial = 1;

private:
  int64_t DeadlineFromSetting(int32_t setting);
};

// Base of the console programs: the command line, program and host name,
// and an 8192-byte console output that messages go to.
class ConsoleApplication : public TarnApplication {
public:
  ConsoleApplication(int argument_count, char** arguments);
  ~ConsoleApplication() override;

  Configuration* GetConfiguration() override;
  const char* GetProgramName() override;
  const char* GetHostName() override;
  Output* GetOutput() override;
  Output* SetOutput(Output* new_output) override;
  int32_t Auxiliary14(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) override;
  int32_t Auxiliary15(int32_t argument) override;
  const char* GetLockHostName() override;
  int32_t StaleLockSeconds() override;
  void Auxiliary25(int32_t argument) override;
  int32_t LoadSSL(String* error) override;
  int32_t Auxiliary39(int32_t argument) override;

  virtual int32_t CopyText(const char* text, String* out, int32_t unused1, int32_t unused2);
  // Index of the first input argument, or -1 when a handler refused an option.
  virtual int32_t ScanOptions();
  virtual int32_t LongOptionTakesArgument(const char* name) = 0;
  virtual int32_t ShortOptionTakesArgument(unsigned char letter) = 0;
  virtual int32_t HandleShortOption(char letter, const char* value) = 0;
  virtual int32_t HandleLongOption(const char* name, const char* value) = 0;

  // A general message: the program name, ": ", the text and a newline,
  // through the error writers. Returns 0, so a caller reports and fails in one step.
  int32_t WriteMessage(const String& text);

protected:
  Output* output;
  const char* program_name;  // points into argv[0]
  char* host_name;           // 128-byte buffer
  int argc;
  char** argv;
};
