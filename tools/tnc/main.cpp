/*
 * Creates the platform compiler front end and exits with its Run result.
 */
#include "tools/tnc/Win32CompilerFrontendApplication.h"

int main(int argc, char** argv) {
  tnc::Win32CompilerFrontendApplication application(argc, argv);
  return application.Run();
}
