/*
 * Builds the platform assembler application from the command line and returns its Run result as
 * the exit status.
 */
#include "assembler/Win32AssemblerApplication.h"

int main(int argc, char** argv) {
  assembler::Win32AssemblerApplication application(argc, argv);
  return application.Run();
}
