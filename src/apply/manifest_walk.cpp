#include "apply/manifest_walk.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "apply/backup.h"
#include "apply/build_stamp.h"
#include "apply/change_journal.h"
#include "apply/delta_patch.h"
#include "apply/discard_file.h"
#include "apply/expand.h"
#include "apply/file_slot.h"
#include "apply/installation_data_blanking.h"
#include "apply/manifest_entries.h"
#include "apply/space_check.h"
#include "common/held_files.h"
#include "common/update_log.h"
#include "common/product.h"
#include "common/text.h"
#include "common/texts.h"
#include "format/windows_path.h"
#include "platform/files.h"
#include "platform/scoped_file.h"

namespace qz {

namespace pf = qz::platform;

namespace {

// The destinations the walk may not change because a name it would make beside one holds
// a file the updater did not make, by their path keys, each with that file.
using BlockedDestinations = std::map<std::string, std::string>;

// What every entry works with: the walk's inputs, the journal of its changes, the walk's
// backup copies, and the entry's section.
struct EntryContext {
  const WalkContext& walk;
  ChangeJournal& journal;
  const BlockedDestinations& blocked;
  BackupCopies& backups;
  std::string_view section;
};

// The backup copy and its log line. A destination that exists and could not be copied
// fails the entry before anything of it changes: its original would have no backup.
bool BackUpWhenEnabled(const EntryContext& entry, const std::string& destination_path,
                       const std::string& dest) {
  return !entry.walk.backup_enabled ||
         entry.backups.BackupFile(destination_path, entry.section, dest);
}

// Expands an entry's staged chunk into `output`, made new. The chunk is held, so that no
// other program may change it meanwhile, and used only when it holds exactly the bytes
// that this run staged from the embedded package; once expanded it is deleted.
bool ExpandStagedChunk(const EntryContext& entry, const std::string& chunk_path,
                       const std::string& output) {
  const std::optional<std::span<const std::uint8_t>> embedded = entry.walk.staged.Find(chunk_path);
  if (!embedded) return false;
  pf::ScopedFile chunk = HoldIntact(entry.walk.staged, chunk_path);
  if (!chunk.valid()) return false;
  // The held chunk holds the embedded bytes, so their header tells the length to expect.
  const bool expanded = ExpandFile(chunk_path, output, ExpandedSize(*embedded)) == ExpandResult::kDone;
  // Let go before the deletion; held for reading only, its close tells nothing.
  static_cast<void>(chunk.Close());
  // A chunk that stays goes with the work folder's cleaning.
  if (expanded) static_cast<void>(pf::DeleteFile(chunk_path));
  return expanded;
}

// Puts a complete new file in the destination's place. The destination's original is
// set aside first, renamed with its attributes (the journal can put it back; it is
// deleted, read-only or not, when the update completes); a move fails when its target
// exists.
bool PutInPlace(const EntryContext& entry, const std::string& complete,
                const std::string& destination) {
  return entry.journal.SetOriginalAside(destination) && MoveFileWaitingOutHolds(complete, destination);
}

bool PatchEntry(const EntryContext& entry, std::string_view section, const std::string& folder,
                const std::string& dest, const std::string& chunk_path) {
  const std::string destination = JoinWalkPath(folder, dest);
  // The patch is expanded beside its destination, where only those who may change the
  // installation may write, never in the temporary folder.
  const std::string expanded =
      CutToBuffer(destination + std::string(kExpandedPatchSuffix), kWalkPathBufferSize);
  if (!ExpandStagedChunk(entry, chunk_path, expanded)) {
    static_cast<void>(DiscardFile(expanded));  // one that stays goes with the undoing
    return false;
  }

  const std::string output =
      CutToBuffer(destination + std::string(kPatchOutputSuffix), kWalkPathBufferSize);
  FileSlot patch_slot, old_slot, output_slot;
  FillFileSlot(patch_slot, expanded, 0);
  FillFileSlot(old_slot, destination, 0);
  FillFileSlot(output_slot, output, 0);

  if (!BackUpWhenEnabled(entry, destination, dest) || !entry.journal.Record(destination)) {
    static_cast<void>(DiscardFile(expanded));  // one that stays goes with the undoing
    return false;
  }

  // The main executable's installation-data block is blanked after the backup (so the
  // copy holds the file as it was) and before the patch, which expects the blank block.
  // The blanking changes the file where it is, so its original is copied aside first.
  const bool main_executable = IsMainExecutableEntry(section, dest);
  SavedInstallationData saved;
  const std::string main_executable_path = MainExecutablePath(entry.walk.folders.application);
  if (main_executable) {
    if (!entry.journal.CopyOriginalAside(destination)) {
      static_cast<void>(DiscardFile(expanded));  // one that stays goes with the undoing
      return false;
    }
    // The blanking's outcome does not stop the patch, and its failure was warned of: the
    // patch's output must match the checksum the patch carries, so a block left as it was
    // fails the entry, and the undoing puts back the original copied aside above.
    static_cast<void>(BlankInstallationDataBlock(main_executable_path, saved));
  }

  const bool patched = ApplyDeltaPatch(patch_slot, old_slot, output_slot);
  // The expanded patch lies beside the destination: one that stays fails the entry, and
  // the undoing removes it with the rest.
  const bool discarded = DiscardFile(expanded);
  if (!patched || !discarded) {
    // A failed patch leaves the executable exactly as it was. A restore that fails changes
    // nothing of that: a failed entry always undoes the walk, and the undoing puts back the
    // original the journal copied aside above (or, when the undoing cannot, the journal stays
    // for the next run to finish it).
    if (main_executable) static_cast<void>(RestoreInstallationDataBlock(main_executable_path, saved));
    return false;
  }
  return PutInPlace(entry, output, destination);
}

bool ReplaceEntry(const EntryContext& entry, const std::string& folder, const std::string& dest,
                  const std::string& chunk_path) {
  const std::string destination = JoinWalkPath(folder, dest);
  if (!BackUpWhenEnabled(entry, destination, dest)) return false;
  if (!entry.journal.Record(destination)) return false;

  // The old file stays until the new one is complete beside it.
  const std::string partial = CutToBuffer(destination + std::string(kPartialSuffix), kWalkPathBufferSize);
  if (!ExpandStagedChunk(entry, chunk_path, partial)) {
    static_cast<void>(DiscardFile(partial));  // one that stays goes with the undoing
    return false;
  }
  if (PutInPlace(entry, partial, destination)) return true;
  // The journal puts the original back; the new file goes (with the undoing, if not now).
  static_cast<void>(DiscardFile(partial));
  return false;
}

bool DeleteEntry(const EntryContext& entry, const std::string& folder, const std::string& dest) {
  const std::string destination = JoinWalkPath(folder, dest);
  if (!BackUpWhenEnabled(entry, destination, dest)) return false;
  // A file that is not there is already as the entry wants it.
  if (!pf::PathExists(destination)) return true;
  if (!entry.journal.Record(destination)) return false;
  // Set aside, the original is deleted (its attributes set to normal first) when the
  // update completes.
  return entry.journal.SetOriginalAside(destination);
}

void LogFailure(const std::string& path) {
  AppendLogLine(pf::TempFolder() + std::string(kErrorLogName), "Error Updating File: " + path + "\r\n");
}

// Carries out one entry; false when the entry did not complete.
bool ApplyEntry(const EntryContext& entry, const ManifestEntry& e) {
  if (!IsFileAction(e.action)) return true;  // no entry, or an action that does nothing
  // A refused Dest (one that would leave its folder, name the folder itself or a name the
  // updater keeps for itself) touches nothing.
  if (e.dest_refused) return false;
  // Nor does one beside which a file the updater did not make stands where the update
  // would make or remove one of its own: the log names that file.
  const auto blocked = entry.blocked.find(WindowsPathKey(JoinWalkPath(e.folder, e.dest)));
  if (blocked != entry.blocked.end()) {
    LogFailure(blocked->second);
    return false;
  }
  switch (e.action) {
    case kActionPatch: return PatchEntry(entry, e.section, e.folder, e.dest, e.chunk_path);
    case kActionDelete: return DeleteEntry(entry, e.folder, e.dest);
    default: return ReplaceEntry(entry, e.folder, e.dest, e.chunk_path);
  }
}

// The stamping, as the last change of the update: the main executable changes where it
// is, so its original is kept first (unless a patch of it already did).
UpdateResult StampAsAChange(const WalkContext& walk, ChangeJournal& journal) {
  const std::string main_executable = MainExecutablePath(walk.folders.application);
  if (!journal.Record(main_executable) || !journal.CopyOriginalAside(main_executable)) {
    return UpdateResult::kWalkIncomplete;
  }
  return StampBuildNumber(main_executable, walk.build);
}

// Undoes every change of a walk that failed with `result`. An undoing that cannot put
// every original back must not report the installation as it was: the journal stays for
// the next run, and the user learns what to do.
UpdateResult UndoWalk(ChangeJournal& journal, UpdateResult result) {
  if (journal.RollBack()) return result;
  ShowText(TextId::kUpdateNotUndone);
  return UpdateResult::kUndoIncomplete;
}

// A walk whose entries failed, and was undone, because a volume filled up says so, as the
// check before it does: the user can make room and run it again. `failures_before` is
// FailuresForLackOfSpace() from before the walk.
UpdateResult SpaceAsTheCause(UpdateResult undone, std::uint64_t failures_before) {
  if (undone != UpdateResult::kWalkIncomplete || pf::FailuresForLackOfSpace() == failures_before) return undone;
  ShowText(TextId::kNotEnoughSpace);
  return UpdateResult::kNotEnoughSpace;
}

// Every destination the walk may change, once (a Dest named twice is one destination,
// patched when any of its entries patches it), and the main executable, which the
// stamping changes. One beside which a name the update would make or remove holds a file
// goes to `blocked` instead, with that file.
std::vector<PlannedChange> PlanChanges(const ManifestPlan& plan, const std::string& main_executable,
                                       BlockedDestinations& blocked) {
  std::vector<PlannedChange> changes;
  std::map<std::string, std::size_t> change_of;  // a destination's place in `changes`
  const auto plan_change = [&](const std::string& destination, bool patched) {
    const auto [place, added] = change_of.try_emplace(WindowsPathKey(destination), changes.size());
    if (added) changes.push_back({destination, patched});
    changes[place->second].patched = changes[place->second].patched || patched;
  };
  for (const ManifestEntry& e : plan.entries) {
    if (IsFileAction(e.action) && !e.dest_refused) plan_change(JoinWalkPath(e.folder, e.dest), e.action == kActionPatch);
  }
  plan_change(main_executable, false);
  std::erase_if(changes, [&](const PlannedChange& change) {
    const std::optional<std::string> foreign = FindForeignScratchFile(change.destination, change.patched);
    if (foreign) blocked.emplace(WindowsPathKey(change.destination), *foreign);
    return foreign.has_value();
  });
  return changes;
}

}  // namespace

UpdateResult ApplyManifest(const WalkContext& walk) {
  // Every entry is read before anything changes, from the manifest held and found to be
  // the embedded one.
  pf::ScopedFile manifest = HoldIntact(walk.staged, walk.manifest.path);
  if (!manifest.valid()) {
    LogFailure(walk.manifest.path);
    return UpdateResult::kWalkIncomplete;
  }
  const ManifestPlan plan = ReadManifestPlan(walk.folders, walk.manifest);
  static_cast<void>(manifest.Close());  // held for reading only, and only while it is read
  if (!plan.numbering_sound) {
    LogFailure(walk.manifest.path);
    return UpdateResult::kWalkIncomplete;
  }
  // An update that cannot fit fails before it changes anything.
  if (FindSpaceShortage(walk, plan, walk.free_space)) {
    ShowText(TextId::kNotEnoughSpace);
    return UpdateResult::kNotEnoughSpace;
  }
  // The check above counts what the disk charges, but another program may fill it meanwhile.
  const std::uint64_t space_failures_before = pf::FailuresForLackOfSpace();
  ChangeJournal journal(walk.folders.application);
  // One record of every destination, written through once: a write through to the disk
  // per entry would cost more than the entry itself. A refused destination is never
  // recorded: its undoing could remove what the update keeps (an original set aside
  // under a refused "~old" name) or the journal itself. Nor is one beside which a name the
  // update would make or remove holds a file the updater did not make: the update deletes
  // only what it made.
  const std::string main_executable = MainExecutablePath(walk.folders.application);
  BlockedDestinations blocked;
  const std::vector<PlannedChange> changes = PlanChanges(plan, main_executable, blocked);
  // Without the records (a journal of an earlier run is there, the disk is full) nothing
  // may change.
  if (!journal.RecordAll(changes)) {
    LogFailure(JoinWalkPath(walk.folders.application, std::string(kJournalName)));
    return SpaceAsTheCause(UndoWalk(journal, UpdateResult::kWalkIncomplete), space_failures_before);
  }

  BackupCopies backups(walk.folders.backup);
  // The stamping changes the main executable: it too is never changed while a file the
  // updater did not make stands beside it.
  const auto main_blocked = blocked.find(WindowsPathKey(main_executable));
  bool any_failed = main_blocked != blocked.end();
  if (any_failed) LogFailure(main_blocked->second);
  walk.current_entry.set(1);
  for (const ManifestEntry& e : plan.entries) {
    // The entry count moves on before the action runs.
    walk.current_entry.set(static_cast<std::int16_t>(e.number + 1));
    if (!ApplyEntry({walk, journal, blocked, backups, e.section}, e)) {
      any_failed = true;
      LogFailure(JoinWalkPath(e.folder, e.dest));
    }
  }
  walk.current_entry.set(plan.count_after);

  // All or nothing: the new build is stamped only into an installation whose every entry
  // completed, and any failure puts every original back.
  const UpdateResult result =
      any_failed ? UpdateResult::kWalkIncomplete : StampAsAChange(walk, journal);
  if (result != UpdateResult::kComplete || !journal.Commit()) {
    return SpaceAsTheCause(
        UndoWalk(journal, result != UpdateResult::kComplete ? result : UpdateResult::kWalkIncomplete),
        space_failures_before);
  }
  return UpdateResult::kComplete;
}

}  // namespace qz
