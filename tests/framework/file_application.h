// An application for file manager tests: a chosen lock host name and stale
// age, an optional retry pause, and a global time-out that expires on a
// deadline of the test's choosing.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "framework/Application.h"

// Answers LockRetryMilliseconds with the given value and every other id with 0.
class PauseConfiguration : public Configuration {
public:
  explicit PauseConfiguration(int32_t milliseconds) : milliseconds(milliseconds) {}
  int32_t GetInteger(int32_t id) override {
    return id == LockRetryMilliseconds ? milliseconds : 0;
  }
  int32_t milliseconds;
};

class FileTestApplication : public ConsoleApplication {
public:
  // Passes one argument, the program name, from a static array ending in nullptr; const_cast only
  // adapts it to the char** the base constructor takes.
  FileTestApplication() : ConsoleApplication(1, const_cast<char**>(arguments)) {}

  NetworkManager* GetNetworkManager() override { return nullptr; }
  FileManager* GetFileManager() override { return nullptr; }
  ExternalLibraryManager* GetExternalLibraryManager() override { return nullptr; }
  int32_t Auxiliary10(int32_t) override { return 0; }
  // Reports the text for whatever errno holds at the moment of the call.
  const char* LastErrorText() override { return strerror(errno); }
  int32_t LongOptionTakesArgument(const char*) override { return 0; }
  int32_t ShortOptionTakesArgument(unsigned char) override { return 0; }
  int32_t HandleShortOption(char, const char*) override { return 0; }
  int32_t HandleLongOption(const char*, const char*) override { return 0; }

  Configuration* GetConfiguration() override { return configuration; }
  const char* GetLockHostName() override { return host.c_str(); }
  int32_t StaleLockSeconds() override { return stale_seconds; }
  // Counts every poll in checks, so a test can tell whether a wait loop asked at all. It reports
  // expiry only after ExpireIn has armed a deadline and that deadline has passed.
  int32_t GlobalTimeoutExpired() override {
    ++checks;
    return expires && std::chrono::steady_clock::now() >= deadline;
  }

  void ExpireIn(int milliseconds) {
    expires = true;
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  }

  std::string host = "testhost";
  int32_t stale_seconds = 60;
  // Defaults to the private pause configuration with its 1 ms retry pause; a test may point it at
  // another configuration.
  Configuration* configuration = &pause;
  int checks = 0;

private:
  static constexpr const char* arguments[] = {"filetest", nullptr};
  PauseConfiguration pause{1};
  bool expires = false;
  std::chrono::steady_clock::time_point deadline;
};
