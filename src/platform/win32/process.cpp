// Implements the Windows specific portion of the process and time services.
#include "platform/process.h"

#include <windows.h>

#include <atomic>
#include <optional>
#include <string>

#include "platform/fault_injection.h"

namespace qz::platform {

namespace {

std::atomic<StartWay> last_start_way{StartWay::kNone};

// A kernel handle that closes itself.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    // A token or process handle only read from: its close tells nothing.
    if (handle_ != nullptr) static_cast<void>(CloseHandle(handle_));
  }
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// CreateProcessWithTokenW takes a command line of at most this many characters.
constexpr std::size_t kLongestCommandLineWithToken = 1024;

bool StartAsThisProcess(std::string_view module_path, std::string_view command_line) {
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

// Whether this process runs with an administrator's full rights (UAC's elevated token).
bool RunsElevated() {
  OwnedHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof(elevation), &size) &&
         elevation.TokenIsElevated != 0;
}

// The text in UTF-16, converted from the ANSI code page as the "A" functions convert it;
// nothing when it does not convert.
std::optional<std::wstring> Wide(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length) != length) {
    return std::nullopt;
  }
  return wide;
}

// Starts the program with a primary token made from the token of the process that owns the
// desktop's shell window (the shell the user logged on to, which UAC runs unelevated):
// the program runs as that user, with that user's environment, on this desktop. False,
// having started nothing, when there is no shell window or any step is refused.
bool StartAsTheDesktopUser(std::string_view module_path, std::string_view command_line) {
  const HWND shell = GetShellWindow();
  if (shell == nullptr) return false;
  DWORD shell_process_id = 0;
  if (GetWindowThreadProcessId(shell, &shell_process_id) == 0 || shell_process_id == 0) return false;
  const OwnedHandle shell_process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shell_process_id));
  if (shell_process.get() == nullptr) return false;
  OwnedHandle shell_token;
  if (!OpenProcessToken(shell_process.get(), TOKEN_DUPLICATE, shell_token.out())) return false;
  OwnedHandle token;
  constexpr DWORD kAccess = TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT |
                            TOKEN_ADJUST_SESSIONID;
  if (!DuplicateTokenEx(shell_token.get(), kAccess, nullptr, SecurityImpersonation, TokenPrimary, token.out())) {
    return false;
  }
  std::optional<std::wstring> module = Wide(module_path);
  std::optional<std::wstring> command = Wide(command_line);
  if (!module || !command || command->size() > kLongestCommandLineWithToken) return false;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // No environment block: the new process gets the token's user's own. The current folder
  // is this process's, as for StartProcess; the command line may be written into.
  if (!CreateProcessWithTokenW(token.get(), 0, module->c_str(), command->data(), 0, nullptr, nullptr, &startup,
                               &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace

bool StartProcess(std::string_view module_path, std::string_view command_line) {
  if (const std::optional<std::uint32_t> fault = InjectedFault(FaultOperation::kStartProcess)) {
    ::SetLastError(*fault);
    return false;
  }
  return StartAsThisProcess(module_path, command_line);
}

bool StartProcessAsTheDesktopUser(std::string_view module_path, std::string_view command_line) {
  if (const std::optional<std::uint32_t> fault = InjectedFault(FaultOperation::kStartProcess)) {
    ::SetLastError(*fault);
    return false;
  }
  if (!RunsElevated()) {
    last_start_way = StartWay::kAsThisProcess;
    return StartAsThisProcess(module_path, command_line);
  }
  if (StartAsTheDesktopUser(module_path, command_line)) {
    last_start_way = StartWay::kAsTheDesktopUser;
    return true;
  }
  last_start_way = StartWay::kAsThisProcessAfterRefusal;
  return StartAsThisProcess(module_path, command_line);
}

StartWay LastStartWay() { return last_start_way; }

void SleepMilliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

std::uint32_t TickCount() { return GetTickCount(); }

LocalTime CurrentLocalTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}  // namespace qz::platform
