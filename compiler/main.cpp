/*
 * Runs the compiler application on the command line and returns its result as the exit status.
 */
#include "compiler/Win32CompilerApplication.h"

int main(int argc, char** argv) {
  auto* application = new compiler::Win32CompilerApplication(argc, argv);
  int32_t result = application->Run();
  delete application;
  return result;
}
