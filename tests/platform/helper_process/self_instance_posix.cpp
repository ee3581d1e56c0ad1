// Native: the instance is this program's file run again, with the same environment (and so
// the same prefix).
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "self_instance.h"

// Passed to posix_spawn so the child gets this process's environment unchanged.
extern char** environ;

namespace qz::test {

namespace {
// Used both as the path to spawn and as the child's first argument.
constexpr char kOwnProgram[] = "/proc/self/exe";
}

// /proc/self/cmdline ends each argument with a NUL: "prog\0a\0" splits into "prog" and "a". A last
// argument without a NUL gets npos from find, so substr takes the rest and start jumps to the end.
std::vector<std::string> OwnArguments() {
  std::ifstream command_line("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(command_line)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find('\0', start);
    arguments.push_back(all.substr(start, end - start));
    start = end == std::string::npos ? all.size() : end + 1;
  }
  // Drops the program's own name.
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

SelfInstance::SelfInstance(const std::vector<std::string>& arguments) {
  std::vector<std::string> all{kOwnProgram};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of `all`, which must stay alive and unchanged until posix_spawn
  // returns.
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  // A failed start marks the instance ended, so later waits return at once.
  started_ = posix_spawn(&child, kOwnProgram, nullptr, nullptr, argv.data(), environ) == 0;
  process_ = child;
  ended_ = !started_;
}

SelfInstance::~SelfInstance() { WaitForEnd(); }

namespace {
// An end by a signal gives -1.
int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
}  // namespace

bool SelfInstance::HasEnded() {
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs; any other result marks it ended.
  if (!ended_ && waitpid(static_cast<pid_t>(process_), &status, WNOHANG) != 0) {
    ended_ = true;
    exit_code_ = ExitCodeOf(status);
  }
  return ended_;
}

void SelfInstance::WaitForEnd() {
  int status = 0;
  // The exit code is taken only when this child is reaped; ended_ is set either way, so later
  // calls never wait again.
  if (!ended_ && waitpid(static_cast<pid_t>(process_), &status, 0) == static_cast<pid_t>(process_)) {
    exit_code_ = ExitCodeOf(status);
  }
  ended_ = true;
}

int SelfInstance::ExitCode() {
  WaitForEnd();
  return exit_code_;
}

}  // namespace qz::test
