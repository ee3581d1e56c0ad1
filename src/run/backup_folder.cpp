#include "run/backup_folder.h"

#include "apply/backup_list.h"
#include "common/product.h"
#include "common/text.h"
#include "common/texts.h"
#include "format/ascii.h"
#include "platform/files.h"

namespace qz {

namespace pf = qz::platform;

void PrepareBackupFolder(RunState& run) {
  run.folders.backup = CutToBuffer(run.folders.application + "\\" + std::string(kBackupFolderName),
                                   kFolderBufferSize);
  const std::string& backup = run.folders.backup;

  // The folder is made when it is missing and held from here on. A link or a reparse point
  // at its name (or a file) is left alone and counts as a folder that could not be made:
  // emptying it and writing the copies would reach the folder it leads to.
  const std::string_view folder = WithoutTrailingSeparator(backup);
  if (pf::KindOfName(folder) == pf::NameKind::kNothing) static_cast<void>(pf::CreateFolder(backup));
  run.backup_folder = pf::HoldFolder(folder);
  if (run.backup_folder.valid()) {
    // The copies of the last backed-up run go, whatever their attributes, and the folders
    // it made for them; then every other plain file but the update log, as far as it will
    // go (subfolders the updater did not make stay).
    RemoveListedBackups(backup);
    for (const pf::FolderEntry& entry : pf::ListFolder(backup + "*.*")) {
      if (entry.is_directory || EqualsIgnoreAsciiCase(entry.name, kUpdateLogName)) continue;
      // A failed deletion is ignored: what the updater did not make is not its to force.
      static_cast<void>(pf::DeleteFile(backup + entry.name));
    }
    run.flags.backup_enabled = true;
    return;
  }
  if (ShowTextMessage(TextId::kNoBackupFolder, pf::MessageStyle::kYesNo) ==
      pf::MessageAnswer::kYes) {
    run.flags.backup_enabled = false;
  } else {
    run.flags.finish_state.set(kFinishStateDone);
  }
}

}  // namespace qz
