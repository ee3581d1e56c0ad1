// Under Wine: the registry editor of the prefix the test runs in, started as a program.
#include <windows.h>

#include <optional>

#include "imported_registry.h"
#include "scratch_folder.h"

namespace qz::test {

namespace {

// Runs a command line and waits for it; its exit code, or nothing when it did not start.
std::optional<DWORD> RunAndWait(std::string command_line) {
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return std::nullopt;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 0;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return exit_code;
}

}  // namespace

ImportedRegistry::ImportedRegistry(std::u16string_view reg_file_text) {
  const ScratchFolder folder;
  const std::string file = folder / "import.reg";
  const std::string bytes = RegFileBytes(reg_file_text);
  WriteBytes(file, Bytes(bytes.begin(), bytes.end()));
  const auto exit_code = RunAndWait("regedit.exe /S \"" + file + "\"");
  if (!exit_code) failure_ = "regedit could not be started";
  else if (*exit_code != 0) failure_ = "regedit failed with " + std::to_string(*exit_code);
}

ImportedRegistry::~ImportedRegistry() = default;

}  // namespace qz::test
