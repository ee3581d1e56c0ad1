#include "run/backup_folder.h"

#include "common/text.h"
#include "platform/files.h"
#include "platform/resources.h"
#include "platform/message_box.h"
#include "run/run_state.h"

namespace qz {

namespace pf = qz::platform;

namespace {
constexpr unsigned kTextNoBackupFolder = 108;
constexpr unsigned kTextCaption = 105;
}  // namespace

void PrepareBackupFolder() {
  RunState& run = TheRun();
  run.folders.backup = CutToBuffer(run.folders.application + "\\Backup\\", kFolderBufferSize);
  const std::string& backup = run.folders.backup;

  // The copies of the last backed-up run go; the update log and subfolders stay.
  for (const pf::FolderEntry& entry : pf::ListFolder(backup + "*.*")) {
    if (entry.is_directory || EqualsIgnoreAsciiCase(entry.name, "log.txt")) continue;
    pf::DeleteFile(backup + entry.name);
  }

  const std::uint32_t error = pf::CreateFolder(backup);
  if (error == 0 || error == pf::kErrorAlreadyExists) {
    run.flags.backup_enabled = true;
    return;
  }
  const pf::MessageAnswer answer = pf::ShowMessage(
      pf::LoadText(kTextNoBackupFolder), pf::LoadText(kTextCaption), pf::MessageStyle::kYesNo);
  if (answer == pf::MessageAnswer::kYes) {
    run.flags.backup_enabled = false;
  } else {
    run.flags.finish_state.set(kFinishStateDone);
  }
}

}  // namespace qz
