// The compiler program on the platform's file and library services.
#pragma once

#include "compiler/CompilerApplication.h"
#include "framework/platform/PlatformApplication.h"

namespace compiler {

class Win32CompilerApplication : public PlatformApplication<CompilerApplication> {
public:
  Win32CompilerApplication(int argc, char** argv);

  int32_t OutputIsPlainFile() override;
};

}  // namespace compiler
