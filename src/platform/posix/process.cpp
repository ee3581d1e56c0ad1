// Implements the posix specific portion of the process and time services.
//
// A program is started the way a Windows user would expect its file to run, without
// needing its run bit (files that an update writes carry none, as on Windows): a file
// that starts with "#!" through its interpreter, a file that starts with "MZ" through
// wine when Wine is installed, any other file directly, its run bit added when missing.
#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/command_line.h"
#include "platform/posix/host_paths.h"

namespace qz::platform {

namespace {

std::string FirstLine(const std::string& host_path, std::size_t limit) {
  std::ifstream file(host_path, std::ios::binary);
  std::string line;
  char c;
  while (line.size() < limit && file.get(c) && c != '\n') line += c;
  return line;
}

// The program on PATH with this name, or empty.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string folders(path);
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start);
    if (!candidate.empty()) {
      candidate += "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return {};
}

// The host argument vector that runs `host_module` with the Windows arguments.
std::vector<std::string> HostArguments(const std::string& host_module,
                                       std::vector<std::string> arguments, std::string& program) {
  const std::string head = FirstLine(host_module, 256);
  std::vector<std::string> host;
  if (head.rfind("#!", 0) == 0) {
    // "#!interpreter [one argument]", as the kernel reads it.
    std::string rest = head.substr(2);
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
    std::size_t begin = rest.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    rest = rest.substr(begin);
    std::size_t blank = rest.find_first_of(" \t");
    program = rest.substr(0, blank);
    host.push_back(program);
    if (blank != std::string::npos) {
      std::size_t option = rest.find_first_not_of(" \t", blank);
      if (option != std::string::npos) host.push_back(rest.substr(option));
    }
    host.push_back(host_module);
  } else if (head.rfind("MZ", 0) == 0) {
    program = FindOnPath("wine");
    if (program.empty()) return {};
    host.push_back(program);
    host.push_back(host_module);
  } else {
    struct stat info;
    if (stat(host_module.c_str(), &info) == 0 && (info.st_mode & S_IXUSR) == 0) {
      chmod(host_module.c_str(), info.st_mode | S_IXUSR | S_IXGRP | S_IXOTH);
    }
    program = host_module;
    host.push_back(arguments.empty() ? host_module : arguments.front());
  }
  for (std::size_t i = 1; i < arguments.size(); ++i) host.push_back(arguments[i]);
  return host;
}

}  // namespace

bool StartProcess(std::string_view module_path, std::string_view command_line) {
  const std::string host_module = posix::HostPath(module_path);
  struct stat info;
  if (host_module.empty() || stat(host_module.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    posix::SetLastError(2);  // ERROR_FILE_NOT_FOUND
    return false;
  }
  std::string program;
  const std::vector<std::string> host =
      HostArguments(host_module, posix::SplitCommandLine(command_line), program);
  if (host.empty()) {
    posix::SetLastError(193);  // ERROR_BAD_EXE_FORMAT
    return false;
  }
  std::vector<char*> argv;
  for (const std::string& argument : host) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // The new process must outlive nobody's wait: an intermediate child starts it and
  // ends at once, so it is never a zombie of ours. A pipe closed on exec tells whether
  // the exec worked.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    if (fork() == 0) {
      execv(program.c_str(), argv.data());
      const int error = errno;
      (void)!write(report[1], &error, sizeof(error));
      _exit(127);
    }
    _exit(0);
  }
  close(report[1]);
  waitpid(child, nullptr, 0);
  int error = 0;
  const ssize_t got = read(report[0], &error, sizeof(error));
  close(report[0]);
  if (got > 0) {
    posix::SetLastErrorFromErrno(error);
    return false;
  }
  return true;
}

void SleepMilliseconds(std::uint32_t milliseconds) {
  timespec delay{static_cast<time_t>(milliseconds / 1000),
                 static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

std::uint32_t TickCount() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

LocalTime CurrentLocalTime() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace qz::platform
