// The journal that makes an update all or nothing.
//
// Before the walk changes a destination it records in the journal how to undo that
// change, and the record reaches the disk before the change does. The destination's
// original is set aside beside it as "<destination>~old" (a rename: nothing is copied,
// and the original keeps its bytes and attributes), or, for the main executable that is
// changed where it is, copied there first. When the update fails, every change is undone,
// newest first; when it succeeds, the journal says so before the originals go. A run that
// finds the journal of an interrupted run finishes what that run began: it puts the
// originals back, or, when that run had completed, removes what it left.
//
// The journal is a text file in the application folder, "QZUpdate.journal", one line per
// destination, CR LF:
//   original<TAB><destination>   the destination existed; its original is (or will be) at
//                                "<destination>~old", and while that name is absent the
//                                destination itself is still the original
//   new<TAB><destination>        the destination did not exist; undoing removes it
//   committed                    every change is complete: only the originals are left
//                                to remove
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

class ChangeJournal {
 public:
  explicit ChangeJournal(std::string_view application_folder);

  // Records a destination before anything of it changes: what it was (an original, or
  // nothing). A destination already recorded is not recorded again; its first original is
  // the one to restore. False when the destination is a folder, or when the record could
  // not be written through to the disk: the destination must then not be changed.
  bool Record(const std::string& destination);

  // Records every destination of the list as Record does, with one write through to the
  // disk for all of them. A destination that cannot be recorded (a folder) is left out:
  // its entry's own Record then fails it. False when the records could not be written.
  bool RecordAll(const std::vector<std::string>& destinations);

  // Moves the recorded destination's original aside to "<destination>~old". When the
  // original is already aside (the destination was changed by an earlier entry), the
  // file at the destination is this update's own and is removed instead. True when the
  // destination's name is free afterwards.
  bool SetOriginalAside(const std::string& destination);

  // Copies the recorded destination's original to "<destination>~old" (through
  // "<destination>~cpy", written through to the disk, then renamed), for a file that is
  // changed where it is. Nothing to do when its original is already aside.
  bool CopyOriginalAside(const std::string& destination);

  // Whether the destination was recorded.
  bool Recorded(const std::string& destination) const;

  // Undoes every recorded change, newest first, removes what the update left beside each
  // destination, and then the journal. False when an original could not be put back: the
  // journal then stays, so that the next run tries again.
  bool RollBack();

  // Marks the update complete and removes the originals set aside. The journal itself
  // stays until the outcome is recorded (CloseCompletedJournal), so that a run cut off
  // before that still learns that this update completed.
  bool Commit();

 private:
  bool Append(std::string_view line);
  // The journal line of a destination not yet recorded; nothing when it cannot be recorded.
  std::optional<std::string> LineFor(const std::string& destination);
  void Remember(const std::string& destination, const std::string& line);

  std::string application_folder_;
  std::string journal_path_;
  std::vector<std::string> destinations_;   // every recorded destination, in order
  std::set<std::string> keys_;              // their spellings without case or doubled "\\"
  std::set<std::string> original_keys_;     // those of the ones with an original
};

// Removes the journal of a completed update once its outcome is recorded. A journal of an
// update that did not complete stays (its originals could not all be put back).
bool CloseCompletedJournal(std::string_view application_folder);

// Finishes what an interrupted update began, before anything else of a new run: with the
// journal of an update that had not completed, every original it lists is put back and
// what the update left beside its destinations is removed; with the journal of one that
// had completed, its originals go and `record_completion` records the outcome that the
// interrupted run may not have recorded. Nothing to do without a journal. False when the
// journal remains (an original could not be put back).
bool RecoverInterruptedUpdate(std::string_view application_folder,
                              const std::function<void()>& record_completion);

}  // namespace qz
