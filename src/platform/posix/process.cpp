// Implements platform/process.h, the process and time services, on the host.
//
// A program is started the way a Windows user would expect its file to run, without
// needing its run bit (files that an update writes carry none, as on Windows): a file
// that starts with "#!" through its interpreter, a file that starts with "MZ" through
// wine when Wine is installed, any other file directly, its run bit added when missing.
// The module is first opened as CreateProcess opens it, through the one route of
// host_files.h (reading, sharing reading only), so a module held by a handle that denies
// reading, or open for writing, cannot be started, as on Windows.
#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/posix/host/host_calls.h"
#include "platform/posix/host/host_files.h"
#include "platform/posix/host/last_error.h"
#include "platform/posix/host/unique_descriptor.h"
#include "platform/posix/parsers/command_line.h"

namespace qz::platform {

namespace {

using posix::UniqueDescriptor;

// The first line of the open module, at most `limit` bytes of it.
std::string FirstLine(int fd, std::size_t limit) {
  std::string head(limit, '\0');
  const std::optional<std::size_t> got = posix::host::ReadFully(fd, head.data(), head.size());
  head.resize(got.value_or(0));
  return head.substr(0, head.find('\n'));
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
      if (posix::host::IsExecutable(candidate)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

// The host argument vector that runs `host_module` with the Windows arguments.
std::vector<std::string> HostArguments(const std::string& host_module, const std::string& head,
                                       std::vector<std::string> arguments, std::string& program) {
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
    if (posix::host::Status(host_module, info) && (info.st_mode & S_IXUSR) == 0) {
      posix::host::ChangeMode(host_module, info.st_mode | S_IXUSR | S_IXGRP | S_IXOTH);
    }
    program = host_module;
    host.push_back(arguments.empty() ? host_module : arguments.front());
  }
  for (std::size_t i = 1; i < arguments.size(); ++i) host.push_back(arguments[i]);
  return host;
}

}  // namespace

bool StartProcess(std::string_view module_path, std::string_view command_line) {
  if (const std::optional<std::uint32_t> fault = InjectedFault(FaultOperation::kStartProcess)) {
    return posix::Failed(*fault);
  }
  const posix::HostPathLookup where = posix::LookUpHostPath(module_path);
  std::string head;
  {
    const UniqueDescriptor module(posix::OpenHostFile(where, {.read = true}, {.read = true},
                                                      posix::Disposition::kOpenExisting));
    if (!module.valid()) return false;  // not found, a folder, or a sharing violation
    struct stat info;
    if (!posix::host::OpenStatus(module.get(), info) || !S_ISREG(info.st_mode)) {
      return posix::Failed(kErrorFileNotFound);
    }
    head = FirstLine(module.get(), 256);
  }
  std::string program;
  const std::vector<std::string> host =
      HostArguments(where.path, head, posix::SplitCommandLine(command_line), program);
  if (host.empty()) return posix::Failed(posix::kErrorBadExeFormat);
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
    posix::host::Close(report[0]);
    posix::host::Close(report[1]);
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
  posix::host::Close(report[1]);
  waitpid(child, nullptr, 0);
  int error = 0;
  const ssize_t got = posix::host::ReadSome(report[0], &error, sizeof(error));
  posix::host::Close(report[0]);
  if (got > 0) {
    posix::SetLastErrorFromErrno(error);
    return false;
  }
  return true;
}

namespace {
std::atomic<StartWay> last_start_way{StartWay::kNone};
}  // namespace

// The host has no elevation: a program is started as this process's user.
bool StartProcessAsTheDesktopUser(std::string_view module_path, std::string_view command_line) {
  // Counted once, as one start, at StartProcess's fault point.
  const bool started = StartProcess(module_path, command_line);
  last_start_way = StartWay::kAsThisProcess;
  return started;
}

StartWay LastStartWay() { return last_start_way; }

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
