// Windows: the instance is a new process of this program's module.
#include <windows.h>

#include <cstdlib>

#include "self_instance.h"

namespace qz::test {

namespace {

// One argument as the C runtime splits a command line: in quotes, with the backslashes
// that come before a quote (or before the closing quote) doubled.
std::string Quoted(const std::string& argument) {
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

std::string OwnModule() {
  std::string path(MAX_PATH, '\0');
  const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path;
}

HANDLE ToHandle(std::intptr_t process) { return reinterpret_cast<HANDLE>(process); }

}  // namespace

std::vector<std::string> OwnArguments() {
  // The C runtime has split the command line already.
  return std::vector<std::string>(__argv + (__argc > 0 ? 1 : 0), __argv + __argc);
}

SelfInstance::SelfInstance(const std::vector<std::string>& arguments) {
  const std::string module = OwnModule();
  std::string command_line = Quoted(module);
  for (const std::string& argument : arguments) command_line += " " + Quoted(argument);
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  started_ = CreateProcessA(module.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &process) != 0;
  if (started_) {
    CloseHandle(process.hThread);
    process_ = reinterpret_cast<std::intptr_t>(process.hProcess);
  }
  ended_ = !started_;
}

SelfInstance::~SelfInstance() {
  WaitForEnd();
  if (started_) CloseHandle(ToHandle(process_));
}

bool SelfInstance::HasEnded() {
  if (!ended_) ended_ = WaitForSingleObject(ToHandle(process_), 0) == WAIT_OBJECT_0;
  return ended_;
}

void SelfInstance::WaitForEnd() {
  if (!ended_) WaitForSingleObject(ToHandle(process_), INFINITE);
  ended_ = true;
}

int SelfInstance::ExitCode() {
  WaitForEnd();
  DWORD code = 0;
  if (!started_ || !GetExitCodeProcess(ToHandle(process_), &code)) return -1;
  return static_cast<int>(code);
}

}  // namespace qz::test
