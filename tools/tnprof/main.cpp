/*
 * Builds the platform application and returns its Run result as the exit status.
 */
#include "tools/tnprof/Win32ProfileApplication.h"

int main(int argc, char** argv) {
  tnprof::Win32ProfileApplication application(argc, argv);
  return application.Run();
}
