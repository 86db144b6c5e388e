// The compiler program on the platform: its managers and the output-removal rule.
#include "compiler/Win32CompilerApplication.h"

#include "framework/platform/FileSystem.h"

namespace compiler {

// The network manager is created like the others; nothing in the program calls it.
Win32CompilerApplication::Win32CompilerApplication(int argc, char** argv)
    : PlatformApplication(argc, argv, Service_Libraries | Service_Network) {}

int32_t Win32CompilerApplication::OutputIsPlainFile() { return sys::output_may_be_removed(outputName); }

}  // namespace compiler
