// The journal of an update: what a run that finds an interrupted update's journal puts
// back or finishes, what happens when it cannot, a record cut short, and a destination
// changed twice in one update.
#include <gtest/gtest.h>

#include "apply/change_journal.h"
#include "common/text.h"
#include "installation_fixture.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "recording_ui.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;

std::string_view WithoutTrailing(std::string_view folder) { return WithoutTrailingSeparator(folder); }

// What an update that was cut off left behind: the journal's text and the files beside it.
struct Interrupted {
  const char* name;
  std::string journal;                               // "\n" becomes CR LF; "@" the folder
  std::vector<std::pair<std::string, std::string>> files;        // name, content, before
  std::vector<std::pair<std::string, std::string>> expected;     // name, content ("" none)
  bool completed = false;  // the interrupted update had completed: its outcome is recorded
};

TEST(RecoverInterruptedUpdate, PutsBackOrFinishesWhatTheJournalLists) {
  const Interrupted cases[] = {
      {"an original set aside and a new file in its place",
       "original\t@\\A.txt\n",
       {{"A.txt", "new"}, {"A.txt~old", "old"}},
       {{"A.txt", "old"}, {"A.txt~old", ""}}},
      {"cut off before the original was set aside: the partial file goes",
       "original\t@\\A.txt\n",
       {{"A.txt", "old"}, {"A.txt~new", "ne"}},
       {{"A.txt", "old"}, {"A.txt~new", ""}}},
      {"a patch cut off: its output goes, as the patch line claims it",
       "original\t@\\A.txt\npatch\t@\\A.txt\n",
       {{"A.txt", "old"}, {"A.txt~pch", "patch"}, {"A.txtTemp", "partial output"}},
       {{"A.txt", "old"}, {"A.txt~pch", ""}, {"A.txtTemp", ""}}},
      {"a name ending in Temp beside a replaced file is a product's own",
       "original\t@\\A.txt\n",
       {{"A.txt", "new"}, {"A.txt~old", "old"}, {"A.txtTemp", "the product's"}},
       {{"A.txt", "old"}, {"A.txtTemp", "the product's"}}},
      {"a file the update added",
       "new\t@\\B.txt\n",
       {{"B.txt", "added"}},
       {{"B.txt", ""}}},
      {"an original whose copy was being made: the copy goes, the file was not yet changed",
       "original\t@\\Orvane7.exe\n",
       {{"Orvane7.exe", "old exe"}, {"Orvane7.exe~cpy", "old e"}},
       {{"Orvane7.exe", "old exe"}, {"Orvane7.exe~cpy", ""}}},
      {"newest first: a file deleted, then its name",
       "original\t@\\A.txt\nnew\t@\\C.txt\noriginal\t@\\D.txt\n",
       {{"A.txt", "new a"}, {"A.txt~old", "old a"}, {"C.txt", "c"}, {"D.txt~old", "old d"}},
       {{"A.txt", "old a"}, {"C.txt", ""}, {"D.txt", "old d"}, {"D.txt~old", ""}}},
      {"a completed update: only its originals go",
       "original\t@\\A.txt\nnew\t@\\B.txt\ncommitted\n",
       {{"A.txt", "new"}, {"A.txt~old", "old"}, {"B.txt", "added"}},
       {{"A.txt", "new"}, {"A.txt~old", ""}, {"B.txt", "added"}},
       true},
      {"a line cut short announced nothing that began",
       "original\t@\\A.txt\nnew\t@\\B.t",
       {{"A.txt", "new"}, {"A.txt~old", "old"}, {"B.txt", "kept"}},
       {{"A.txt", "old"}, {"B.txt", "kept"}}},
  };
  for (const Interrupted& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    std::string journal;
    for (char ch : std::string(c.journal)) {
      if (ch == '\n') journal += '\r';
      if (ch == '@') {
        journal += folder.path();
        continue;
      }
      journal += ch;
    }
    WriteText(folder / "QZUpdate.journal", journal);
    for (const auto& [name, content] : c.files) WriteText(folder / name, content);

    bool recorded = false;
    EXPECT_EQ(RecoverInterruptedUpdate(folder.path(), {folder.path()}, [&] { return recorded = true; }), Recovery::kNothingLeft);
    EXPECT_EQ(recorded, c.completed);

    for (const auto& [name, content] : c.expected) {
      if (content.empty()) {
        EXPECT_FALSE(pf::PathExists(folder / name)) << name;
      } else {
        EXPECT_EQ(ReadText(folder / name), content) << name;
      }
    }
    EXPECT_FALSE(pf::PathExists(folder / "QZUpdate.journal"));
  }
}

TEST(RecoverInterruptedUpdate, WithoutAJournalChangesNothing) {
  ScratchFolder folder;
  WriteText(folder / "A.txt~old", "not ours to judge");
  EXPECT_EQ(RecoverInterruptedUpdate(folder.path(), {folder.path()}, [] { ADD_FAILURE() << "nothing completed"; return true; }),
            Recovery::kNothingLeft);
  EXPECT_EQ(ReadText(folder / "A.txt~old"), "not ours to judge");
}

// A journal is damaged more often than it is planted; either way it reaches only the
// installation. One that names a file elsewhere, holds a line its writer never writes, or
// is larger than any update writes is refused whole: nothing of it is undone, and it
// stays for a person to look at.
TEST(RecoverInterruptedUpdate, ADamagedJournalIsRefusedWhole) {
  struct Case {
    const char* name;
    std::string journal;  // "@" the installation, "#" the folder outside it
    std::uint32_t length = 0;  // the journal made this long with zeros after its text
  };
  const Case cases[] = {
      {"a file outside the installation", "original\t@\\A.txt\r\nnew\t#\\victim.txt\r\n"},
      {"a way out by \"..\"", "new\t@\\..\\victim.txt\r\n"},
      {"a path of the current folder", "new\tvictim.txt\r\n"},
      {"a line its writer never writes", "original\t@\\A.txt\r\ndelete\t@\\A.txt\r\n"},
      {"\"committed\" before the end", "committed\r\noriginal\t@\\A.txt\r\n"},
      {"larger than any update writes", "original\t@\\A.txt\r\n", 160u << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    ScratchFolder outside;
    std::string journal;
    for (char ch : c.journal) {
      if (ch == '@') journal += std::string(WithoutTrailing(folder.path()));
      else if (ch == '#') journal += std::string(WithoutTrailing(outside.path()));
      else journal += ch;
    }
    WriteText(folder / "QZUpdate.journal", journal);
    if (c.length != 0) {
      pf::FileHandle file = pf::OpenFile(folder / "QZUpdate.journal", pf::OpenMode::kReadWriteExclusiveExisting);
      ASSERT_TRUE(pf::SetFileLength(file, c.length));
      ASSERT_TRUE(pf::CloseFile(file));
    }
    WriteText(folder / "A.txt", "new");
    WriteText(folder / "A.txt~old", "old");
    WriteText(outside / "victim.txt", "victim");

    EXPECT_EQ(RecoverInterruptedUpdate(folder.path(), {folder.path()}, [] { ADD_FAILURE() << "not completed"; return true; }),
              Recovery::kDamaged);
    EXPECT_EQ(ReadText(folder / "A.txt"), "new");
    EXPECT_EQ(ReadText(folder / "A.txt~old"), "old");
    EXPECT_EQ(ReadText(outside / "victim.txt"), "victim");
    EXPECT_TRUE(pf::PathExists(folder / "QZUpdate.journal"));
  }
}

// The journal is read only as its writer writes it: whole lines ended by CR LF, then at
// most a record cut off (the start of a line, its CR, the zeros of bytes a power cut
// lost), which announced nothing that began. A journal whose line ends an editor or a copy
// changed, or that holds anything else, is damaged, not empty: its originals stay.
TEST(RecoverInterruptedUpdate, ReadsTheJournalOnlyAsItsWriterWritesIt) {
  enum class Outcome { kRecovered, kHarmless, kDamaged };
  struct Case {
    const char* name;
    std::string journal;  // "@" the installation folder
    Outcome outcome;
  };
  const std::string line = "original\t@\\A.txt";
  const Case cases[] = {
      {"sound", line + "\r\n", Outcome::kRecovered},
      {"a line, then the start of the next", line + "\r\nnew\t@\\B.t", Outcome::kRecovered},
      {"a line, then the start of a tag", line + "\r\nori", Outcome::kRecovered},
      {"a line, then a line cut off after its CR", line + "\r\nnew\t@\\B.txt\r", Outcome::kRecovered},
      {"a line, then zeros", line + "\r\n" + std::string(40, '\0'), Outcome::kRecovered},
      {"a line, then the start of the next and zeros", line + "\r\nnew\t@" + std::string(9, '\0'),
       Outcome::kRecovered},
      {"empty", "", Outcome::kHarmless},
      {"nothing but zeros", std::string(64, '\0'), Outcome::kHarmless},
      {"nothing but the start of a line", "original\t@\\A.t", Outcome::kHarmless},
      {"ended by LF", line + "\n", Outcome::kDamaged},
      {"lines ended by LF", line + "\nnew\t@\\B.txt\n", Outcome::kDamaged},
      {"lines ended by CR", line + "\rnew\t@\\B.txt\r", Outcome::kDamaged},
      {"a line, then lines ended by LF", line + "\r\n" + line + "\nnew\t@\\B.txt\n", Outcome::kDamaged},
      {"junk without a line end", "MZ\x90\x03junk", Outcome::kDamaged},
      {"a line, then junk", line + "\r\nPK\x03\x04", Outcome::kDamaged},
      {"a line, then zeros, then more", line + "\r\n" + std::string(8, '\0') + "x", Outcome::kDamaged},
      {"the start of a line naming a file elsewhere", "original\tC:\\Windows\\sys", Outcome::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    std::string journal;
    for (char ch : c.journal) {
      if (ch == '@') journal += std::string(WithoutTrailing(folder.path()));
      else journal += ch;
    }
    WriteText(folder / "QZUpdate.journal", journal);
    WriteText(folder / "A.txt", "new");
    WriteText(folder / "A.txt~old", "old");

    const Recovery recovery =
        RecoverInterruptedUpdate(folder.path(), {folder.path()}, [] {
          ADD_FAILURE() << "not completed";
          return false;
        });
    switch (c.outcome) {
      case Outcome::kRecovered:
        EXPECT_EQ(recovery, Recovery::kNothingLeft);
        EXPECT_EQ(ReadText(folder / "A.txt"), "old");
        EXPECT_FALSE(pf::PathExists(folder / "A.txt~old"));
        EXPECT_FALSE(pf::PathExists(folder / "QZUpdate.journal"));
        break;
      case Outcome::kHarmless:  // it recorded nothing: what stands beside A.txt is not its
        EXPECT_EQ(recovery, Recovery::kNothingLeft);
        EXPECT_EQ(ReadText(folder / "A.txt"), "new");
        EXPECT_EQ(ReadText(folder / "A.txt~old"), "old");
        EXPECT_FALSE(pf::PathExists(folder / "QZUpdate.journal"));
        break;
      case Outcome::kDamaged:
        EXPECT_EQ(recovery, Recovery::kDamaged);
        EXPECT_EQ(ReadText(folder / "A.txt"), "new");
        EXPECT_EQ(ReadText(folder / "A.txt~old"), "old");
        EXPECT_EQ(ReadText(folder / "QZUpdate.journal"), journal);
        break;
    }
  }
}

// A journal that cannot be finished (a file held open by another program: a virus
// scanner, an indexer) stays with every original it names, and no walk begins while it is
// there: the walk's records would take the kept original for a stale leftover. Once the
// file is free, the next recovery finishes it.
TEST(RecoverInterruptedUpdate, WhatCannotBeFinishedStaysAndNoWalkBeginsMeanwhile) {
  struct Case {
    const char* name;
    const char* journal_end;  // after the line of A.txt
    const char* held;         // the file another program holds open
    Recovery outcome;
    const char* restored;     // A.txt once the file is free and the recovery is run again
  };
  const Case cases[] = {
      {"an original cannot be put back", "", "A.txt", Recovery::kNotPutBack, "old"},
      {"a completed update's original cannot go", "committed\r\n", "A.txt~old", Recovery::kCompletedJournalStays, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation inst;
    const std::string journal_path = inst.App("QZUpdate.journal");
    const std::string journal = "original\t" + inst.App("A.txt") + "\r\n" + c.journal_end;
    WriteText(journal_path, journal);
    WriteText(inst.App("A.txt"), "new");
    WriteText(inst.App("A.txt~old"), "old");
    pf::FileHandle held = pf::OpenFile(inst.App(c.held), pf::OpenMode::kReadExclusiveExisting);
    ASSERT_TRUE(held.valid());
    EXPECT_EQ(RecoverInterruptedUpdate(inst.folders().application, {inst.folders().application}, [] { return true; }), c.outcome);
    EXPECT_TRUE(pf::CloseFile(held));
    EXPECT_EQ(ReadText(journal_path), journal);
    EXPECT_EQ(ReadText(inst.App("A.txt~old")), "old");

    // An update of the same file, in the same run or a later one, changes nothing.
    inst.WriteChunk("temp2.cab", ToBytes("newer"));
    inst.WriteManifest("[Core]\nFile1CAB=temp2.cab\nFile1Dest=A.txt\nFile1Flag=2\nNumFiles=1\n");
    EXPECT_EQ(inst.Walk(), UpdateResult::kWalkIncomplete);
    EXPECT_EQ(ReadText(journal_path), journal);
    EXPECT_EQ(ReadText(inst.App("A.txt")), "new");
    EXPECT_EQ(ReadText(inst.App("A.txt~old")), "old");

    EXPECT_EQ(RecoverInterruptedUpdate(inst.folders().application, {inst.folders().application}, [] { return true; }), Recovery::kNothingLeft);
    EXPECT_EQ(ReadText(inst.App("A.txt")), c.restored);
    EXPECT_FALSE(pf::PathExists(inst.App("A.txt~old")));
    EXPECT_FALSE(pf::PathExists(journal_path));
  }
}

// A completed update stays complete whatever it left: its outcome is recorded even while an
// original it replaced will not go (noted in RegLog.txt), and its journal goes only once
// nothing is left and the outcome is on the disk, so that a later run still records it.
TEST(RecoverInterruptedUpdate, ACompletedUpdatesJournalGoesOnlyOnceItsOutcomeIsOnTheDisk) {
  struct Case {
    const char* name;
    bool original_held;
    bool recorded;
    Recovery outcome;
    const char* logged;  // each "@" the original's path
  };
  const Case cases[] = {
      {"tidied up and recorded", false, true, Recovery::kNothingLeft, "Removed Leftover File: @\r\n"},
      {"an original that will not go", true, true, Recovery::kCompletedJournalStays,
       "File In Use: @\r\nCannot Remove Leftover File: @\r\n"},
      {"the outcome not on the disk", false, false, Recovery::kCompletedJournalStays,
       "Removed Leftover File: @\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation inst;
    const std::string journal_path = inst.App("QZUpdate.journal");
    const std::string original = inst.App("A.txt~old");
    WriteText(journal_path, "original\t" + inst.App("A.txt") + "\r\ncommitted\r\n");
    WriteText(inst.App("A.txt"), "new");
    WriteText(original, "old");
    pf::FileHandle held;
    if (c.original_held) held = pf::OpenFile(original, pf::OpenMode::kReadExclusiveExisting);
    const std::uint64_t log_from = RegLogSize();

    int records = 0;
    EXPECT_EQ(RecoverInterruptedUpdate(inst.folders().application, {inst.folders().application},
                                       [&] { return ++records, c.recorded; }),
              c.outcome);
    if (held.valid()) {
      EXPECT_TRUE(pf::CloseFile(held));
    }
    EXPECT_EQ(records, 1) << "a completed update is recorded whatever it left";
    std::string logged = c.logged;
    for (std::size_t at = logged.find('@'); at != std::string::npos; at = logged.find('@', at + original.size())) {
      logged.replace(at, 1, original);
    }
    EXPECT_EQ(RegLogSince(log_from), logged);
    EXPECT_EQ(pf::PathExists(journal_path), c.outcome != Recovery::kNothingLeft);
    EXPECT_EQ(ReadText(inst.App("A.txt")), "new");

    // The next run finishes it.
    EXPECT_EQ(RecoverInterruptedUpdate(inst.folders().application, {inst.folders().application},
                                       [] { return true; }),
              Recovery::kNothingLeft);
    EXPECT_FALSE(pf::PathExists(journal_path));
    EXPECT_FALSE(pf::PathExists(original));
    EXPECT_EQ(ReadText(inst.App("A.txt")), "new");
  }
}

// The recovery waits (for the application's running mutex) before it moves anything, and
// only when it has something to move.
TEST(RecoverInterruptedUpdate, WaitsBeforeItMovesAnything) {
  struct Case {
    const char* name;
    const char* journal;  // "@" the folder
    bool waits;
  };
  const Case cases[] = {
      {"an update to undo", "original\t@\\A.txt\r\n", true},
      {"a completed update to tidy up", "original\t@\\A.txt\r\ncommitted\r\n", true},
      {"no journal", nullptr, false},
      {"a damaged journal", "remove all\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    if (c.journal) {
      std::string journal = c.journal;
      if (const std::size_t at = journal.find('@'); at != std::string::npos) journal.replace(at, 1, folder.path());
      WriteText(folder / "QZUpdate.journal", journal);
    }
    WriteText(folder / "A.txt", "new");
    WriteText(folder / "A.txt~old", "old");
    if (c.waits) {
      // A wait that gives up (an unattended run whose application holds on) moves nothing,
      // and the journal stays for the next run.
      const std::string journal = ReadText(folder / "QZUpdate.journal");
      EXPECT_EQ(RecoverInterruptedUpdate(folder.path(), {folder.path()}, [] { return true; }, [] { return false; }),
                Recovery::kApplicationHeldOn);
      EXPECT_EQ(ReadText(folder / "A.txt"), "new");
      EXPECT_EQ(ReadText(folder / "A.txt~old"), "old");
      EXPECT_EQ(ReadText(folder / "QZUpdate.journal"), journal);
    }
    int waits = 0;
    static_cast<void>(RecoverInterruptedUpdate(folder.path(), {folder.path()}, [] { return true; }, [&] {
      ++waits;
      // Nothing has moved yet.
      EXPECT_EQ(ReadText(folder / "A.txt"), "new");
      EXPECT_EQ(ReadText(folder / "A.txt~old"), "old");
      return true;
    }));  // what the recovery came to is another test's
    EXPECT_EQ(waits, c.waits ? 1 : 0);
  }
}

// A write that fails part-way (a full disk) leaves part of a record. The journal is set
// back to its last whole line, so the next record starts a line of its own; when it
// cannot be set back, no record may follow. Either way every change that began is put
// back: by the rollback, or by the next run's recovery when the run ends there.
TEST(ChangeJournal, ARecordCutShortIsNeverGluedToTheNext) {
  for (const bool set_back : {true, false}) {
    for (const bool run_ends : {false, true}) {
      SCOPED_TRACE(std::string(set_back ? "set back" : "cannot be set back") +
                   (run_ends ? ", the run ends" : ", rolled back"));
      ScratchFolder folder;
      for (const char* name : {"A.txt", "B.txt", "C.txt"}) WriteText(folder / name, std::string("old ") + name);
      {
        ChangeJournal journal(folder.path());
        ASSERT_TRUE(journal.Record(folder / "A.txt"));
        ASSERT_TRUE(journal.SetOriginalAside(folder / "A.txt"));
        WriteText(folder / "A.txt", "new A.txt");

        pf::ArmFault({.operation = pf::FaultOperation::kWrite, .nth = 1, .mode = pf::FaultMode::kPartial});
        // The flush after the setting back fails: the journal cannot be trusted to be whole.
        if (!set_back) pf::ArmFault({.operation = pf::FaultOperation::kFlush, .nth = 1, .mode = pf::FaultMode::kOnce});
        EXPECT_FALSE(journal.Record(folder / "B.txt"));
        pf::DisarmFaults();
        EXPECT_EQ(journal.Record(folder / "C.txt"), set_back);
        if (set_back) {
          ASSERT_TRUE(journal.SetOriginalAside(folder / "C.txt"));
          WriteText(folder / "C.txt", "new C.txt");
        }
        if (!run_ends) {
          EXPECT_TRUE(journal.RollBack());
        }
      }
      if (run_ends) {
        // The journal as the next run finds it: whole lines, then at most a torn one.
        const std::string journal = ReadText(folder / "QZUpdate.journal");
        const std::string whole = "original\t" + (folder / "A.txt") + "\r\n" +
                                  (set_back ? "original\t" + (folder / "C.txt") + "\r\n" : "");
        EXPECT_EQ(journal.substr(0, whole.size()), whole);
        EXPECT_EQ(journal.find("\r\n", whole.size()), std::string::npos) << journal;
        EXPECT_EQ(RecoverInterruptedUpdate(folder.path(), {folder.path()}, [] { return true; }), Recovery::kNothingLeft);
      }
      for (const char* name : {"A.txt", "B.txt", "C.txt"}) {
        EXPECT_EQ(ReadText(folder / name), std::string("old ") + name) << name;
      }
      EXPECT_FALSE(pf::PathExists(folder / "QZUpdate.journal"));
    }
  }
}

// A rollback that cannot put an original back does not report the installation as it was:
// the journal stays, the user is told, and the next run's recovery finishes it.
TEST(ChangeJournal, ARollbackThatCannotPutAnOriginalBackKeepsTheJournal) {
  RecordingUi::Reset();
  Installation inst;
  WriteText(inst.App("A.txt"), "old");
  ASSERT_EQ(pf::CreateFolder(inst.App("B.txt")), 0u);  // a folder where a file is to be replaced
  inst.WriteChunk("temp2.cab", ToBytes("new"));
  inst.WriteChunk("temp3.cab", ToBytes("never"));
  inst.WriteManifest("[Core]\nFile1CAB=temp2.cab\nFile1Dest=A.txt\nFile1Flag=2\n"
                     "File2CAB=temp3.cab\nFile2Dest=B.txt\nFile2Flag=2\nNumFiles=2\n");
  // The entry's two renames go ahead; every one after them (the rollback's) fails.
  pf::ArmFault({.operation = pf::FaultOperation::kMove, .nth = 3, .mode = pf::FaultMode::kAlways, .error = 32});
  const UpdateResult result = inst.Walk();
  pf::DisarmFaults();

  EXPECT_EQ(result, UpdateResult::kUndoIncomplete);
  const ShownMessage not_undone{"Orvane Updater",
                                       "The update did not complete, and some of Orvane's files could not be "
                                       "put back as they were. Close every program that uses Orvane's files "
                                       "and run this updater again: it puts them back first.",
                                       pf::MessageStyle::kOk};
  EXPECT_EQ(RecordingUi::Shown(), std::vector<ShownMessage>{not_undone});
  EXPECT_EQ(ReadText(inst.App("A.txt~old")), "old");
  EXPECT_TRUE(pf::PathExists(inst.App("QZUpdate.journal")));
  EXPECT_EQ(RecoverInterruptedUpdate(inst.folders().application, {inst.folders().application}, [] { return true; }), Recovery::kNothingLeft);
  EXPECT_EQ(ReadText(inst.App("A.txt")), "old");
  EXPECT_FALSE(pf::PathExists(inst.App("QZUpdate.journal")));
}

// A Dest named twice: the first original is the one the journal keeps, whether the
// update then completes or fails.
TEST(ChangeJournal, ADestinationChangedTwiceKeepsItsFirstOriginal) {
  for (const bool completes : {true, false}) {
    SCOPED_TRACE(completes ? "completes" : "fails");
    Installation inst;
    WriteText(inst.App("A.txt"), "first edition");
    inst.WriteChunk("temp2.cab", ToBytes("second edition"));
    inst.WriteChunk("temp3.cab", ToBytes("third edition"));
    inst.WriteManifest(std::string("[Core]\nFile1CAB=temp2.cab\nFile1Dest=A.txt\nFile1Flag=2\n"
                                   "File2CAB=temp3.cab\nFile2Dest=a.TXT\nFile2Flag=2\n") +
                       (completes ? "NumFiles=2\n" : "File3Dest=Missing\\x\nFile3Flag=2\nNumFiles=3\n"));

    EXPECT_EQ(inst.Walk(), completes ? UpdateResult::kComplete : UpdateResult::kWalkIncomplete);

    EXPECT_EQ(ReadText(inst.App("A.txt")), completes ? "third edition" : "first edition");
    EXPECT_FALSE(pf::PathExists(inst.App("A.txt~old")));
    // A completed update's journal stays until its outcome is recorded.
    EXPECT_EQ(pf::PathExists(inst.App("QZUpdate.journal")), completes);
    EXPECT_TRUE(CloseCompletedJournal(inst.folders().application, {inst.folders().application}));
    EXPECT_FALSE(pf::PathExists(inst.App("QZUpdate.journal")));
  }
}

}  // namespace
}  // namespace qz::test
