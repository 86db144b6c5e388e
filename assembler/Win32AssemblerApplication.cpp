// The assembler program on the platform's managers.
#include "assembler/Win32AssemblerApplication.h"

namespace assembler {

// The network manager is created like the others; nothing in the program calls it.
Win32AssemblerApplication::Win32AssemblerApplication(int argc, char** argv)
    : PlatformApplication(argc, argv, Service_Libraries | Service_Network) {}

}  // namespace assembler
