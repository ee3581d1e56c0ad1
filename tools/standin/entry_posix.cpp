// The stand-in's entry point natively: its arguments as the system split them, joined
// again with blanks for the report, and its own file found through /proc.
#include <unistd.h>

#include "standin.h"

namespace {

std::string OwnFile() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  path.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  qz::standin::StandInStart start;
  start.arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  for (int i = 0; i < argc; ++i) start.command_line += (i > 0 ? " " : "") + std::string(argv[i]);
  start.own_file = OwnFile();
  return qz::standin::RunStandIn(start);
}
