// Implements the Windows specific portion of the process and time services.
#include "platform/process.h"

#include <windows.h>

#include <string>

#include "platform/fault_injection.h"

namespace qz::platform {

bool StartProcess(std::string_view module_path, std::string_view command_line) {
  if (const std::optional<std::uint32_t> fault = InjectedFault(FaultOperation::kStartProcess)) {
    ::SetLastError(*fault);
    return false;
  }
  const std::string module(module_path);
  std::string command(command_line);  // CreateProcessA may write into its command line
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(module.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

void SleepMilliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

std::uint32_t TickCount() { return GetTickCount(); }

LocalTime CurrentLocalTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}  // namespace qz::platform
