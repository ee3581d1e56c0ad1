// Implements platform/file_holders.h for Windows: the Restart Manager's list of the
// processes that use a file. rstrtmgr.dll is not a known DLL, so it is loaded at run time
// from the system folder only (system_libraries.h); a system without it names nobody.
#include "platform/file_holders.h"

#include <windows.h>
#include <restartmanager.h>

#include "platform/win32/system_libraries.h"

namespace qz::platform {

namespace {

constexpr const wchar_t* kRestartManager = L"rstrtmgr.dll";
// The most programs named: a line that names the holder needs no more.
constexpr UINT kMostProgramsNamed = 8;

std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Narrow(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), length, nullptr, nullptr);
  narrow.resize(static_cast<std::size_t>(length) - 1);  // the terminator
  return narrow;
}

}  // namespace

std::vector<std::string> ProgramsHoldingFile(std::string_view path) {
  auto* start = win32::SystemFunction<decltype(RmStartSession)>(kRestartManager, "RmStartSession");
  auto* add = win32::SystemFunction<decltype(RmRegisterResources)>(kRestartManager, "RmRegisterResources");
  auto* list = win32::SystemFunction<decltype(RmGetList)>(kRestartManager, "RmGetList");
  auto* end = win32::SystemFunction<decltype(RmEndSession)>(kRestartManager, "RmEndSession");
  if (start == nullptr || add == nullptr || list == nullptr || end == nullptr) return {};

  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
  if (start(&session, 0, key) != ERROR_SUCCESS) return {};
  std::vector<std::string> programs;
  std::wstring file = Wide(path);
  LPCWSTR files[] = {file.c_str()};
  if (add(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
    RM_PROCESS_INFO found[kMostProgramsNamed] = {};
    UINT needed = 0;
    UINT count = kMostProgramsNamed;
    DWORD reasons = 0;
    // ERROR_MORE_DATA still fills the first kMostProgramsNamed.
    const DWORD listed = list(session, &needed, &count, found, &reasons);
    if (listed == ERROR_SUCCESS || listed == ERROR_MORE_DATA) {
      for (UINT i = 0; i < count && i < kMostProgramsNamed; ++i) {
        std::string name = Narrow(found[i].strAppName);
        if (name.empty()) name = "a program";
        programs.push_back(name + " (process " + std::to_string(found[i].Process.dwProcessId) + ")");
      }
    }
  }
  static_cast<void>(end(session));  // a session that does not end goes with the process
  return programs;
}

}  // namespace qz::platform
