// The settings of one compile: what the options asked for, filled while the
// command line is read and then shared, read-only, by every parser of the run.
#pragma once

#include <cstdint>

#include "framework/HashTable.h"
#include "framework/String.h"

class ExternalCallManager;

namespace compiler {

// Bits of the pedantic masks.
enum PedanticBit : int32_t { Pedantic_Scope = 1, Pedantic_Lock = 2, Pedantic_Capture = 4 };

// Bits of a warning's byte.
enum WarningBits : uint8_t { Warning_Suppressed = 1, Warning_IsError = 2 };

// Warnings are numbered below this; errors from it on.
inline constexpr int32_t warning_count = 100;

struct CompileSettings {
  CompileSettings();
  CompileSettings(const CompileSettings&) = delete;
  CompileSettings& operator=(const CompileSettings&) = delete;

  // True when the -D tokens hold the text (exact length, any letter case).
  bool IsDefined(const char* text, int32_t length) const;
  // False only for a warning that is suppressed; errors are always reported.
  bool WarningEnabled(int32_t id) const;
  // True for a warning that counts as an error (-X).
  bool WarningIsError(int32_t id) const;

  // The -D tokens; looking one up changes nothing.
  mutable HashTable<String> defines{true, true};
  // The function tables of the -b libraries; owned by the application.
  ExternalCallManager* builtins = nullptr;
  double targetVersion;
  int32_t constantSplitSize = 0;  // 0: constants are not split
  int32_t defaultFunctionFlags = -1;  // -1: neither -f nor -F
  int32_t pedanticWarnings = 0;
  int32_t pedanticErrors = 0;
  uint8_t warningFlags[warning_count];
};

}  // namespace compiler
