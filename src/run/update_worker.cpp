#include "run/update_worker.h"

#include <string>

#include "apply/backup.h"
#include "apply/manifest_walk.h"
#include "common/text.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/message_box.h"
#include "run/run_state.h"

namespace qz {

namespace pf = qz::platform;

namespace {
constexpr std::size_t kCommandLineBufferSize = 2000;
constexpr unsigned kTextCannotLaunch = 104;
constexpr unsigned kTextCaption = 105;
constexpr std::uint32_t kSettleMilliseconds = 500;

void RecordStatus(int result, const std::string& parameter_file) {
  if (result != 0) {
    pf::WriteProfileString("Status", "CurStat", "4", parameter_file);
    pf::WriteProfileString("Status", "ErrorCode", std::to_string(result), parameter_file);
  } else {
    // An "ErrorCode" of an earlier failed run stays beside the new "CurStat".
    pf::WriteProfileString("Status", "CurStat", "3", parameter_file);
  }
}

void RelaunchApplication(const std::string& parameter_file) {
  const std::string command_line = pf::ReadProfileString("General", "Command", "Orvane7.exe",
                                                         kCommandLineBufferSize, parameter_file);
  // The command line never chooses the program: that is always the main executable.
  const std::string module = MainExecutablePath();
  if (!pf::StartProcess(module, command_line)) {
    pf::ShowMessage(pf::LoadText(kTextCannotLaunch), pf::LoadText(kTextCaption),
                    pf::MessageStyle::kOk);
  }
}
}  // namespace

void CleanWorkFolder() {
  const std::string& work = TheRun().folders.work;
  for (const pf::FolderEntry& entry : pf::ListFolder(work + "*.*")) {
    if (entry.is_directory || EqualsIgnoreAsciiCase(entry.name, kParameterFileName)) continue;
    pf::DeleteFile(work + entry.name);
  }
}

unsigned long UpdateWorker(void* /*parameter*/) {
  RunState& run = TheRun();
  const std::string parameter_file = run.folders.work + kParameterFileName;
  if (run.flags.backup_enabled) AppendBuildLine(parameter_file);
  const int result = ApplyManifest();
  CleanWorkFolder();
  RecordStatus(result, parameter_file);
  RelaunchApplication(parameter_file);
  pf::SleepMilliseconds(kSettleMilliseconds);
  run.flags.finish_state.set(kFinishStateDone);
  return 0;
}

}  // namespace qz
