// The update worker from its thread entry: the build line, the walk, the clean-up, the
// status for the outside client, the relaunch and the finish state.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "installation_fixture.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "recording_ui.h"
#include "run/update_worker.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;

std::vector<std::string> WorkFolderNames(const Installation& inst) {
  std::vector<std::string> names;
  for (const pf::FolderEntry& entry : pf::ListFolder(inst.Work("*.*"))) {
    if (entry.name != "." && entry.name != "..") names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Status(const Installation& inst, const char* key) {
  return pf::ReadProfileString("Status", key, "<none>", 255, inst.Work("QZUpdate.ini"));
}

const ShownMessage kCannotLaunch{"Orvane Updater", "Orvane could not be launched",
                                 pf::MessageStyle::kOk};

TEST(UpdateWorker, RecordsSuccessCleansTheWorkFolderAndFinishes) {
  Installation inst;
  inst.run.flags.backup_enabled = true;
  // The parameter file keeps whatever letter case it was staged with.
  inst.WriteParameterFile("[Build]\nversion=391\n[General]\n");
  ASSERT_TRUE(pf::DeleteFile(inst.Work("QZUpdate.ini")));
  WriteText(inst.Work("qzupdate.INI"), WithCrLf("[Build]\nversion=391\n[General]\n"));
  WriteText(inst.App("A.txt"), "old");
  inst.WriteChunk("temp2.cab", ToBytes("new"));
  inst.WriteChunk("temp9.cab", ToBytes("left over"));
  ASSERT_EQ(pf::CreateFolder(inst.Work("Sub")), 0u);
  WriteText(inst.Work("Sub\\keep.txt"), "kept");
  inst.WriteManifest("[Core]\nFile1CAB=temp2.cab\nFile1Dest=A.txt\nFile1Flag=4\nNumFiles=1\n"
                     "[General]\nTotalFiles=1\n");

  EXPECT_EQ(UpdateWorker(&inst.run), 0u);

  EXPECT_EQ(ReadText(inst.App("A.txt")), "new");
  EXPECT_TRUE(std::regex_match(
      ReadText(inst.Backup("Log.txt")),
      std::regex(R"(Build:391\r\nFile:A\.txt on \d\d/\d\d/\d\d \d\d:\d\d:\d\d\r\n)")));
  EXPECT_EQ(WorkFolderNames(inst), (std::vector<std::string>{"Sub", "qzupdate.INI"}));
  EXPECT_EQ(ReadText(inst.Work("Sub\\keep.txt")), "kept");
  EXPECT_EQ(Status(inst, "CurStat"), "3");
  EXPECT_EQ(Status(inst, "ErrorCode"), "<none>");
  // The stored content stays as it was; the status follows it.
  EXPECT_EQ(ReadText(inst.Work("QZUpdate.ini")).rfind("[Build]\r\nversion=391\r\n[General]\r\n", 0), 0u);
  EXPECT_EQ(inst.run.flags.finish_state.get(), kFinishStateDone);
  // There is no main executable to stamp or to start again.
  const std::vector<ShownMessage> expected = {
      {"Orvane Registration Error", "Installation Error BUILDNUMBER 116:5",
       pf::MessageStyle::kOkWarning},
      kCannotLaunch};
  EXPECT_EQ(RecordingUi::Shown(), expected);
}

TEST(UpdateWorker, RecordsAFailedWalkAndTheNextRunReportsOnlyItsOwnOutcome) {
  Installation inst;
  inst.run.flags.backup_enabled = true;
  inst.WriteParameterFile("[General]\n");  // no [Build] version: the build line says 0
  inst.WriteManifest("[Core]\nFile1CAB=temp2.cab\nFile1Dest=None\\x.txt\nFile1Flag=2\nNumFiles=1\n");
  inst.WriteChunk("temp2.cab", ToBytes("x"));

  UpdateWorker(&inst.run);

  EXPECT_EQ(Status(inst, "CurStat"), "4");
  EXPECT_EQ(Status(inst, "ErrorCode"), "-2");
  EXPECT_EQ(inst.run.outcome.get(), RunOutcome::kIncompleteUndone);
  EXPECT_EQ(ReadText(inst.Backup("Log.txt")).rfind("Build:0\r\n", 0), 0u);

  // The next run stages the parameter file afresh, as the package embeds it (the staging
  // replaces it whole): the failed run's "ErrorCode" goes with it.
  inst.run.flags.finish_state.set(kFinishStateRunning);
  inst.WriteParameterFile("[General]\n");
  inst.WriteManifest("[Core]\nNumFiles=0\n");
  UpdateWorker(&inst.run);

  EXPECT_EQ(Status(inst, "CurStat"), "3");
  EXPECT_EQ(Status(inst, "ErrorCode"), "<none>");
  EXPECT_EQ(inst.run.outcome.get(), RunOutcome::kComplete);
  EXPECT_EQ(inst.run.flags.finish_state.get(), kFinishStateDone);
}

TEST(UpdateWorker, LeavesTheBackupFolderAloneWithoutBackups) {
  Installation inst;
  inst.WriteParameterFile("[Build]\nversion=391\n");
  WriteText(inst.App("A.txt"), "old");
  inst.WriteChunk("temp2.cab", ToBytes("new"));
  inst.WriteManifest("[Core]\nFile1CAB=temp2.cab\nFile1Dest=A.txt\nFile1Flag=2\nNumFiles=1\n");

  UpdateWorker(&inst.run);

  EXPECT_EQ(ReadText(inst.App("A.txt")), "new");
  EXPECT_FALSE(pf::PathExists(inst.Backup("Log.txt")));
  EXPECT_FALSE(pf::PathExists(inst.Backup("A.txt")));
  EXPECT_EQ(Status(inst, "CurStat"), "3");
}

// The update log's build line names the build of the parameter file as the updater
// embedded it, whatever another program wrote into the staged one meanwhile.
TEST(UpdateWorker, TheBuildLineNamesTheEmbeddedBuild) {
  Installation inst;
  inst.run.flags.backup_enabled = true;
  inst.WriteParameterFile("[Build]\nversion=391\n[General]\n");
  WriteText(inst.Work("QZUpdate.ini"), "[Build]\r\nversion=999\r\n");
  inst.WriteManifest("[Core]\nNumFiles=0\n");

  UpdateWorker(&inst.run);

  EXPECT_EQ(ReadText(inst.Backup("Log.txt")).rfind("Build:391\r\n", 0), 0u) << ReadText(inst.Backup("Log.txt"));
}

// The application's command line is the parameter file's as the updater embedded it: the
// staged file lies in the user's temporary folder, where any program of the user may
// rewrite or remove it while the updater waits at its question.
TEST(RelaunchCommandLine, IsTheEmbeddedParameterFilesWhateverTheStagedFileHolds) {
  const std::string long_command = "Orvane7.exe " + std::string(2500, 'a');
  const struct {
    const char* what;
    std::string embedded;  // "\n" becomes CR LF; none staged when empty
    std::string expected;
  } cases[] = {
      {"a command", "[General]\nCommand=Orvane7.exe /fromupdate \"two words\"\n",
       "Orvane7.exe /fromupdate \"two words\""},
      {"no command", "[Build]\nversion=391\n[General]\n", "Orvane7.exe"},
      {"quoted, as the system reads it", "[general]\ncommand = \"Orvane7.exe /q\"\n", "Orvane7.exe /q"},
      {"cut to 1999 characters", "[General]\nCommand=" + long_command + "\n", long_command.substr(0, 1999)},
      {"no parameter file staged", "", "Orvane7.exe"},
  };
  const std::string rewritten = "[General]\r\nCommand=Orvane7.exe /injected\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Installation inst;
    if (!c.embedded.empty()) inst.WriteParameterFile(c.embedded);
    WriteText(inst.Work("QZUpdate.ini"), rewritten);
    EXPECT_EQ(RelaunchCommandLine(inst.run.staged), c.expected);
    ASSERT_TRUE(pf::DeleteFile(inst.Work("QZUpdate.ini")));
    EXPECT_EQ(RelaunchCommandLine(inst.run.staged), c.expected);
  }
}

}  // namespace
}  // namespace qz::test
