#include "assembler/Win32AssemblerApplication.h"

int main(int argc, char** argv) {
  Win32AssemblerApplication application(argc, argv);
  return application.Run();
}
