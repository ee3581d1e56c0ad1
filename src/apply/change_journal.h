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
// What reaches the disk, in this order, is what makes a power cut at any moment cost
// nothing (the file system keeps the order of renames, creations and deletions; a file's
// bytes are safe only once flushed):
//  1. The journal is created only where none is: a journal that is there belongs to a run
//     not yet finished, and this run changes nothing.
//  2. Each record is flushed before the change it announces; a record cut short is cut
//     off again (the journal goes back to its last whole line), and a journal that cannot
//     be set back refuses every later record, so no record is ever glued to a torn one.
//  3. The main executable's original, changed where it is, is copied to "~cpy", flushed,
//     renamed to "~old", and the rename flushed, before the file itself is touched.
//  4. Before "committed": every destination's new file, and every rename that set an
//     original aside or put a new file in place, is flushed (FlushToDisk, one batch).
//  5. "committed" is flushed; only then do the originals go.
//  6. The outcome is recorded in [Status] and flushed before the journal goes.
//  7. An undoing (a rollback, or the next run's recovery) flushes the originals it put
//     back before it removes the journal.
//
// The journal is a text file in the application folder, "QZUpdate.journal", one line per
// record (journal_text.h): what each destination was, which destinations are patched, and
// at the end whether the update completed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/scoped_file.h"

namespace qz {

// A destination the walk will change, and whether a patch makes its new file (whose
// output is made beside it, at "<destination>Temp").
struct PlannedChange {
  std::string destination;
  bool patched = false;
};

// The first name beside `destination` that the update would make there, or remove when
// it is undone ("~new", "~old", "~cpy", "~pch", and "Temp" when it is `patched`), and at
// which something already stands; nothing when every one is free. Before a walk the
// journal of any earlier run is finished, so what stands there is not the updater's (a
// user's copy, a plug-in's file): the destination must then not be changed, since the
// update would overwrite or remove it.
[[nodiscard]] std::optional<std::string> FindForeignScratchFile(const std::string& destination, bool patched);

class ChangeJournal {
 public:
  explicit ChangeJournal(std::string_view application_folder);
  ChangeJournal(const ChangeJournal&) = delete;
  ChangeJournal& operator=(const ChangeJournal&) = delete;

  // Records a destination before anything of it changes: what it was (an original, or
  // nothing). A destination already recorded is not recorded again; its first original is
  // the one to restore. False when the destination is a folder, when something stands
  // where its original is to be kept, when a journal of another run is there, or when the
  // record could not be written through to the disk: the destination must then not be
  // changed.
  [[nodiscard]] bool Record(const std::string& destination);

  // Records every destination of the list as Record does, and the patch output of each
  // one patched, with one write through to the disk for all of them. A destination that
  // cannot be recorded (a folder) is left out: its entry's own Record then fails it. False
  // when the records could not be written: nothing may change then.
  [[nodiscard]] bool RecordAll(const std::vector<PlannedChange>& changes);

  // Moves the recorded destination's original aside to "<destination>~old". When the
  // original is already aside (the destination was changed by an earlier entry), the
  // file at the destination is this update's own and is removed instead. True when the
  // destination's name is free afterwards.
  [[nodiscard]] bool SetOriginalAside(const std::string& destination);

  // Copies the recorded destination's original to "<destination>~old" (through
  // "<destination>~cpy", written through to the disk, then renamed), for a file that is
  // changed where it is. Nothing to do when its original is already aside.
  [[nodiscard]] bool CopyOriginalAside(const std::string& destination);

  // Whether the destination was recorded.
  [[nodiscard]] bool Recorded(const std::string& destination) const;

  // Undoes every recorded change, newest first, removes what the update left beside each
  // destination, and then the journal. False when an original could not be put back: the
  // journal then stays, so that the next run tries again. A journal this run did not
  // write (one of an earlier run) is never touched.
  [[nodiscard]] bool RollBack();

  // Marks the update complete and removes the originals set aside. False when the new
  // files could not be made safe on the disk or the mark could not be written: the update
  // is then not complete, and must be rolled back. The journal itself stays until the
  // outcome is recorded (CloseCompletedJournal), so that a run cut off before that still
  // learns that this update completed.
  [[nodiscard]] bool Commit();

 private:
  // Creates the journal at the first record; false when it cannot be (one is there) or
  // may no longer be written.
  [[nodiscard]] bool OpenJournal();
  [[nodiscard]] bool Append(std::string_view line);
  void CloseJournal();
  // The journal line of a destination not yet recorded; nothing when it cannot be recorded.
  [[nodiscard]] std::optional<std::string> LineFor(const std::string& destination);
  void Remember(const std::string& destination, const std::string& line);

  std::string application_folder_;
  std::string journal_path_;
  platform::ScopedFile journal_;            // open from the first record to the end
  bool wrote_journal_ = false;              // this run created the journal
  bool broken_ = false;                     // a torn record could not be cut off again
  std::uint32_t length_ = 0;                // the length of the journal's whole lines
  std::vector<std::string> lines_;          // the lines written, in order
  std::vector<std::string> destinations_;   // every recorded destination, in order
  std::set<std::string> keys_;              // their spellings without case or doubled "\\"
  std::set<std::string> original_keys_;     // those of the ones with an original
};

// Removes the journal of a completed update once its outcome is recorded. A journal of an
// update that did not complete stays (its originals could not all be put back), and so
// does one that is not sound (see RecoverInterruptedUpdate). A completed update's original
// that still will not go keeps the journal too, noted in "RegLog.txt" of the temporary
// folder; the next run removes it. `folders` are the folders the walk changes files in
// (WalkedFolders).
[[nodiscard]] bool CloseCompletedJournal(std::string_view application_folder,
                                         const std::vector<std::string>& folders);

// What the recovery of an interrupted update came to.
enum class Recovery {
  kNothingLeft,            // no journal, or everything it listed was finished and it is gone
  kNotPutBack,             // an update that had not completed could not be undone wholly
  kCompletedJournalStays,  // an update that had completed (the installation is the new one):
                           // an original it replaced would not go, or its outcome could not
                           // be recorded on the disk; the journal stays for the next run
  kDamaged,                // the journal is not one this updater wrote: nothing was changed
  kApplicationHeldOn,      // `before_moving` gave up waiting for the application: nothing
                           // was changed, and the journal stays for the next run
};

// Finishes what an interrupted update began, before anything else of a new run. Once the
// journal is read and sound, and before anything moves, `before_moving` is called (the run
// waits there for the application to let go of its files; false when it gave up waiting,
// and nothing moves). With the journal of an update
// that had not completed, every original it lists is put back and what the update left
// beside its destinations is removed; with the journal of one that had completed, its
// originals go (each one found is noted in "RegLog.txt" of the temporary folder, removed or
// not) and `record_completion` records the outcome that the interrupted run may not have
// recorded: true when it is on the disk. That journal goes only once both are done.
// Nothing to do without a journal. While the outcome is not kNothingLeft, the journal
// stays, and no walk may begin before a later run finishes it.
// The journal is read as the damaged or planted file it may be, never trusted as a whole:
// one that is a link, has other names, is larger than any update writes, holds a line its
// writer does not write, or names a file outside `folders` (the folders the walk changes
// files in, WalkedFolders) or one the Dest rules refuse there, is damaged: nothing of it is
// undone (kDamaged).
[[nodiscard]] Recovery RecoverInterruptedUpdate(std::string_view application_folder,
                                                const std::vector<std::string>& folders,
                                                const std::function<bool()>& record_completion,
                                                const std::function<bool()>& before_moving = {});

}  // namespace qz
