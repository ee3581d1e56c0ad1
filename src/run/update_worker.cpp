#include "run/update_worker.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "apply/backup.h"
#include "apply/change_journal.h"
#include "apply/manifest_entries.h"
#include "apply/manifest_walk.h"
#include "common/held_files.h"
#include "common/product.h"
#include "common/text.h"
#include "common/texts.h"
#include "common/update_result.h"
#include "format/ascii.h"
#include "format/manifest_format.h"
#include "format/profile_values.h"
#include "package/package_constants.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "run/run_state.h"

namespace qz {

namespace pf = qz::platform;

namespace {
constexpr std::size_t kCommandLineBufferSize = 2000;
constexpr std::uint32_t kSettleMilliseconds = 500;

}  // namespace

namespace {

// [Status] is written where the parameter file stands, never through a link or into a
// file with other names: a program that put one in its place, or in the work folder's,
// while the run waited would have the updater write into the file it names.
bool MayRecordInto(std::string_view parameter_file) {
  const std::string_view folder = parameter_file.substr(0, parameter_file.rfind('\\'));
  const pf::NameKind kind = pf::KindOfName(parameter_file);
  return pf::KindOfName(folder) == pf::NameKind::kPlainFolder &&
         (kind == pf::NameKind::kPlainFile || kind == pf::NameKind::kNothing);
}

}  // namespace

bool RecordStatus(UpdateResult result, std::string_view parameter_file) {
  if (!MayRecordInto(parameter_file)) return false;
  if (result != UpdateResult::kComplete) {
    return WriteProfileStringWaitingOutHolds(kStatusSection, kCurStatKey, kCurStatFailed, parameter_file) &&
           WriteProfileStringWaitingOutHolds(kStatusSection, kErrorCodeKey,
                                             std::to_string(static_cast<int>(result)), parameter_file);
  }
  // Only "CurStat": a run records a success only into the parameter file it staged afresh,
  // so no "ErrorCode" of an earlier run is there.
  return WriteProfileStringWaitingOutHolds(kStatusSection, kCurStatKey, kCurStatComplete, parameter_file);
}

bool RecordStatusDurably(UpdateResult result, std::string_view parameter_file) {
  const std::vector<std::string> file{std::string(parameter_file)};
  return (RecordStatus(result, parameter_file) || RecordStatus(result, parameter_file)) &&
         (pf::FlushToDisk(file) || pf::FlushToDisk(file));
}

namespace {

// The parameter file as the updater embedded it; empty when none was staged.
std::string_view EmbeddedParameterText(const StagedFiles& staged) {
  const std::optional<std::span<const std::uint8_t>> embedded = staged.parameter_file();
  return embedded ? std::string_view(reinterpret_cast<const char*>(embedded->data()), embedded->size())
                  : std::string_view();
}

}  // namespace

std::string RelaunchCommandLine(const StagedFiles& staged) {
  return ReadProfileStringFromText(EmbeddedParameterText(staged), kGeneralSection, kCommandKey, kMainExecutableName,
                                   kCommandLineBufferSize);
}

int BuildLineVersion(const StagedFiles& staged) {
  return ReadProfileIntFromText(EmbeddedParameterText(staged), kBuildSection, kBuildVersionKey, 0);
}

namespace {

// The application comes back as the user who sees the desktop, not with the rights the
// updater was given (they may even be another account's), and with the command line the
// package embedded.
void RelaunchApplication(const std::string& application_folder, const StagedFiles& staged) {
  // The command line never chooses the program: that is always the main executable.
  if (!pf::StartProcessAsTheDesktopUser(MainExecutablePath(application_folder), RelaunchCommandLine(staged))) {
    ShowText(TextId::kCannotLaunch);
  }
}
}  // namespace

void CleanWorkFolder(std::string_view work_folder) {
  const std::string work(work_folder);
  // Only the folder the package was staged into is cleaned, never one a link leads to.
  if (pf::KindOfName(WithoutTrailingSeparator(work)) != pf::NameKind::kPlainFolder) return;
  for (const pf::FolderEntry& entry : pf::ListFolder(work + "*.*")) {
    if (entry.is_directory || EqualsIgnoreAsciiCase(entry.name, kParameterFileName)) continue;
    static_cast<void>(pf::DeleteFile(work + entry.name));  // a failed deletion is ignored
  }
}

unsigned long UpdateWorker(void* run_state) {
  RunState& run = *static_cast<RunState*>(run_state);
  const std::string parameter_file = run.folders.work + std::string(kParameterFileName);
  if (run.flags.backup_enabled) AppendBuildLine(run.folders.backup, BuildLineVersion(run.staged));
  const StagedManifest manifest{run.manifest_path, run.folders.work};
  const UpdateResult result = ApplyManifest({.folders = run.folders,
                                             .manifest = manifest,
                                             .staged = run.staged,
                                             .backup_enabled = run.flags.backup_enabled,
                                             .current_entry = run.progress.current_entry,
                                             .build = kPackageBuild});
  run.outcome.set(OutcomeOf(result));
  CleanWorkFolder(run.folders.work);
  // Only once the outcome is recorded, and on the disk, may the journal of a completed
  // update go: until then the next run records it on recovery.
  if (RecordStatusDurably(result, parameter_file)) {
    // A journal that stays is finished by the next run.
    static_cast<void>(CloseCompletedJournal(run.folders.application, WalkedFolders(run.folders)));
  }
  RelaunchApplication(run.folders.application, run.staged);
  pf::SleepMilliseconds(kSettleMilliseconds);
  run.flags.finish_state.set(kFinishStateDone);
  return 0;
}

}  // namespace qz
