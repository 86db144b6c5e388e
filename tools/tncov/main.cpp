/*
 * Creates the platform coverage tool and exits with its Run result.
 */
#include "tools/tncov/Win32CodeCoverageApplication.h"

int main(int argc, char** argv) {
  tncov::Win32CodeCoverageApplication application(argc, argv);
  return application.Run();
}
