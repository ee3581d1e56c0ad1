// The journal of an update: what a run that finds an interrupted update's journal puts
// back or finishes, and a destination changed twice in one update.
#include <gtest/gtest.h>

#include "apply/change_journal.h"
#include "installation_fixture.h"
#include "platform/files.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;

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
       {{"A.txt", "old"}, {"A.txt~new", "ne"}, {"A.txtTemp", "partial output"}},
       {{"A.txt", "old"}, {"A.txt~new", ""}, {"A.txtTemp", ""}}},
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
    EXPECT_TRUE(RecoverInterruptedUpdate(folder.path(), [&] { recorded = true; }));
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
  EXPECT_TRUE(RecoverInterruptedUpdate(folder.path(), [] { ADD_FAILURE() << "nothing completed"; }));
  EXPECT_EQ(ReadText(folder / "A.txt~old"), "not ours to judge");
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
    EXPECT_TRUE(CloseCompletedJournal(inst.folders().application));
    EXPECT_FALSE(pf::PathExists(inst.App("QZUpdate.journal")));
  }
}

}  // namespace
}  // namespace qz::test
