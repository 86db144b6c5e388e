// Start values of the compile settings and the questions parsers ask of them.
#include "compiler/CompileSettings.h"

#include <cstdlib>

namespace compiler {

// Warnings from 50 on are off until -W names them.
CompileSettings::CompileSettings() : targetVersion(std::atof("5.20")) {
  for (int32_t id = 0; id < warning_count; id++) warningFlags[id] = id < 50 ? 0 : Warning_Suppressed;
}

bool CompileSettings::IsDefined(const char* text, int32_t length) const {
  return defines.Find(text, length) != nullptr;
}

bool CompileSettings::WarningEnabled(int32_t id) const {
  return !(id >= 0 && id < warning_count && (warningFlags[id] & Warning_Suppressed));
}

bool CompileSettings::WarningIsError(int32_t id) const {
  return id >= 0 && id < warning_count && (warningFlags[id] & Warning_IsError);
}

}  // namespace compiler
