// The assembler program on the platform's file and library services.
#pragma once

#include "assembler/AssemblerApplication.h"
#include "framework/platform/PlatformApplication.h"

namespace assembler {

class Win32AssemblerApplication : public PlatformApplication<AssemblerApplication> {
public:
  Win32AssemblerApplication(int argc, char** argv);
};

}  // namespace assembler
