// The updater's entry. Its command line matters only to an unattended run ("/quiet"):
// any other is ignored, and the run then always ends with 0.
#include <string>
#include <vector>

#include "platform/system_libraries.h"
#include "run/startup.h"
#include "run/unattended.h"

// The arguments as the C runtime splits the command line (on Windows by the rules of
// CommandLineToArgvW, from GetCommandLineA).
int main(int argc, char** argv) {
  // Before anything can load a library: none may come from the folder the updater was
  // started from.
  qz::platform::LoadLibrariesFromTheSystemFolderOnly();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return qz::RunUpdater(qz::ReadSwitches(arguments));
}
