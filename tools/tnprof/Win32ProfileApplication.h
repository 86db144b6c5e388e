// tnprof on the platform: its file manager and the system's error texts.
#pragma once

#include "framework/platform/PlatformApplication.h"
#include "tools/tnprof/ProfileApplication.h"

namespace tnprof {

class Win32ProfileApplication : public PlatformApplication<ProfileApplication> {
public:
  Win32ProfileApplication(int argument_count, char** arguments);
};

}  // namespace tnprof
