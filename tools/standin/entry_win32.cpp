// The stand-in's entry point under Windows: a GUI program, like the application, with its
// command line exactly as it was given and its own module's file.
#include <windows.h>

#include <cstdlib>

#include "standin.h"

namespace {

std::string OwnFile() {
  std::string path(MAX_PATH, '\0');
  const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  qz::standin::StandInStart start;
  start.arguments.assign(__argv + (__argc > 0 ? 1 : 0), __argv + __argc);  // as the C runtime split them
  start.command_line = GetCommandLineA();
  start.own_file = OwnFile();
  return qz::standin::RunStandIn(start);
}
