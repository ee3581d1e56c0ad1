// The updater's entry. It takes nothing from its command line and always ends with 0.
#include "platform/system_libraries.h"
#include "run/startup.h"

int main() {
  // Before anything can load a library: none may come from the folder the updater was
  // started from.
  qz::platform::LoadLibrariesFromTheSystemFolderOnly();
  return qz::RunUpdater();
}
