// Pieces of the start-up sequence: the hand-over of staging, the backup folder.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "recording_ui.h"
#include "run/backup_folder.h"
#include "run/run_state.h"
#include "run/startup.h"
#include "scratch_folder.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;

TEST(HandOver, SplitsAtTheFirstBlankAndBracket) {
  struct Case {
    const char* text;
    bool ok;
    const char* manifest;
    const char* work;
  };
  const Case cases[] = {
      {R"(temp1.cab [C:\users\root\Temp\QZUpdate\])", true, "temp1.cab", R"(C:\users\root\Temp\QZUpdate\)"},
      // A temporary folder with "[" in its path still yields the right work folder.
      {R"(temp1.cab [C:\Temp [old]\QZUpdate\])", true, "temp1.cab", R"(C:\Temp [old]\QZUpdate\)"},
      {R"(temp1.cab [C:\Te[mp\QZUpdate\])", true, "temp1.cab", R"(C:\Te[mp\QZUpdate\)"},
      {"temp1.cab", false, "", ""},
      {"temp1.cab [C:\\Temp\\", false, "", ""},
  };
  for (const Case& c : cases) {
    HandOver hand_over;
    EXPECT_EQ(SplitHandOver(c.text, hand_over), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(hand_over.manifest_name, c.manifest) << c.text;
    EXPECT_EQ(hand_over.work_folder, c.work) << c.text;
  }
}

TEST(InitialiseRun, SetsTheRunsStartingValues) {
  RunState run;
  run.flags.finish_state.set(kFinishStateDone);
  run.progress.current_entry.set(7);
  run.progress.total_entries.set(115);
  InitialiseRun(run);
  EXPECT_EQ(run.flags.finish_state.get(), kFinishStateRunning);
  EXPECT_EQ(run.progress.current_entry.get(), 0);
  EXPECT_EQ(run.progress.total_entries.get(), 0);
  EXPECT_EQ(run.progress_view.count_format, "File %d of %d");
}

class BackupFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    run.folders.application = root / "Orvane 7";
    ASSERT_EQ(pf::CreateFolder(run.folders.application), 0u);
  }
  std::string Backup(std::string_view name) { return root / "Orvane 7\\Backup\\" + std::string(name); }
  ScratchFolder root;
  RunState run;
};

TEST_F(BackupFolder, IsCreatedAndEnablesBackups) {
  PrepareBackupFolder(run);
  EXPECT_EQ(run.folders.backup, root / "Orvane 7\\Backup\\");
  EXPECT_TRUE(pf::PathExists(Backup("")));
  EXPECT_TRUE(run.flags.backup_enabled);
  EXPECT_TRUE(RecordingUi::Shown().empty());
}

TEST_F(BackupFolder, AnExistingOneKeepsOnlyItsLogAndSubfolders) {
  ASSERT_EQ(pf::CreateFolder(Backup("")), 0u);
  ASSERT_EQ(pf::CreateFolder(Backup("Sub")), 0u);
  WriteText(Backup("LOG.TXT"), "Build:390\r\n");
  WriteText(Backup("Readme.txt"), "old copy");
  WriteText(Backup("Sub\\kept.txt"), "kept");
  PrepareBackupFolder(run);
  EXPECT_TRUE(run.flags.backup_enabled);
  EXPECT_EQ(ReadText(Backup("LOG.TXT")), "Build:390\r\n");
  EXPECT_FALSE(pf::PathExists(Backup("Readme.txt")));
  EXPECT_EQ(ReadText(Backup("Sub\\kept.txt")), "kept");
}

// What the last backed-up run made goes whatever its attributes (a copy of a read-only
// file is read-only), and so do the folders it made for copies; what it did not make
// stays where a plain deletion cannot remove it, and a listed name that would reach
// outside the backup folder is not followed there.
TEST_F(BackupFolder, WhatTheLastBackedUpRunMadeGoesWhateverItsAttributes) {
  ASSERT_EQ(pf::CreateFolder(Backup("")), 0u);
  ASSERT_EQ(pf::CreateFolder(Backup("Sub")), 0u);
  ASSERT_EQ(pf::CreateFolder(Backup("Sub\\Deeper")), 0u);
  ASSERT_EQ(pf::CreateFolder(Backup("Mixed")), 0u);
  // The copy of the Dest "Old\Backup\Log.txt" drops its first folder, as every copy does.
  ASSERT_EQ(pf::CreateFolder(Backup("Backup")), 0u);
  WriteText(Backup("Backup\\Log.txt"), "copy");
  WriteText(Backup("Readme.txt"), "copy");
  WriteText(Backup("Sub\\Deeper\\F.flt"), "copy");
  WriteText(Backup("Mixed\\G.flt"), "copy");
  WriteText(Backup("Mixed\\Mine.txt"), "the user's");
  WriteText(Backup("Mine.txt"), "the user's");
  WriteText(run.folders.application + "\\Outside.txt", "not the backup folder's");
  for (const char* name : {"Readme.txt", "Sub\\Deeper\\F.flt", "Mixed\\G.flt", "Mine.txt", "Backup\\Log.txt"}) {
    ASSERT_TRUE(pf::SetAttributesReadOnly(Backup(name)));
  }
  WriteText(Backup("QZBackup.lst"),
            "Readme.txt\r\nSub\\\r\nSub\\Deeper\\\r\nSub\\Deeper\\F.flt\r\nMixed\\\r\nMixed\\G.flt\r\n"
            "Backup\\\r\nBackup\\Log.txt\r\n..\\Outside.txt\r\nC:\\Outside.txt\r\n\\Mine.txt");

  PrepareBackupFolder(run);

  EXPECT_TRUE(run.flags.backup_enabled);
  for (const char* gone : {"Readme.txt", "Sub", "Mixed\\G.flt", "Backup", "QZBackup.lst"}) {
    EXPECT_FALSE(pf::PathExists(Backup(gone))) << gone;
  }
  EXPECT_EQ(ReadText(Backup("Mixed\\Mine.txt")), "the user's");
  EXPECT_EQ(ReadText(Backup("Mine.txt")), "the user's");
  EXPECT_EQ(ReadText(run.folders.application + "\\Outside.txt"), "not the backup folder's");
}

TEST_F(BackupFolder, ThatCannotBeMadeAsksWhetherToGoOn) {
  run.folders.application = root / "Missing\\Orvane 7";
  const ShownMessage question{"Orvane Updater",
                              "The backup folder could not be created. Do you want to continue "
                              "without backup?",
                              pf::MessageStyle::kYesNo};

  RecordingUi::QueueAnswer(pf::MessageAnswer::kYes);
  PrepareBackupFolder(run);
  EXPECT_FALSE(run.flags.backup_enabled);
  EXPECT_EQ(run.flags.finish_state.get(), kFinishStateRunning);

  PrepareBackupFolder(run);  // answered No
  EXPECT_EQ(run.flags.finish_state.get(), kFinishStateDone);
  EXPECT_EQ(RecordingUi::Shown(), (std::vector<ShownMessage>{question, question}));
}

}  // namespace
}  // namespace qz::test
