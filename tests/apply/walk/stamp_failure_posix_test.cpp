// Writes that fail as on a full disk, made real on the native build: the process may not
// make any file longer than a limit (RLIMIT_FSIZE). A stamping whose build record would run
// past the end of the main executable, and a backup copy of a file larger than the limit.
#include <gtest/gtest.h>

#include "apply/build_stamp.h"
#include "file_size_limit.h"
#include "installation_fixture.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "recording_ui.h"
#include "run/update_worker.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;

// A main executable that ends three bytes after its build marker.
Bytes ExecutableEndingInItsMarker() {
  Bytes exe = MainExecutable(5000, 100, std::string::npos);
  const std::string tail = std::string(kBuildMarker) + "003";
  exe.insert(exe.end(), tail.begin(), tail.end());
  return exe;
}

TEST(StampBuildNumber, AFailedWriteWarnsAndFailsTheRun) {
  Installation inst;
  inst.WriteParameterFile("[Build]\nversion=391\n");
  inst.WriteManifest("[Core]\nNumFiles=0\n");
  const Bytes exe = ExecutableEndingInItsMarker();
  WriteBytes(inst.App("Orvane7.exe"), exe);
  {
    FileSizeLimit limit(exe.size());
    EXPECT_EQ(StampBuildNumber(inst.App("Orvane7.exe"), 391), UpdateResult::kStampWriteFailed);
    // The worker records the stamping's failure as the run's.
    UpdateWorker(&inst.run);
  }
  const ShownMessage warning{"Orvane Registration Error", "Installation Error BUILDNUMBER 198:5",
                             pf::MessageStyle::kOkWarning};
  ASSERT_GE(RecordingUi::Shown().size(), 2u);
  EXPECT_EQ(RecordingUi::Shown()[0], warning);
  EXPECT_EQ(RecordingUi::Shown()[1], warning);
  EXPECT_EQ(pf::ReadProfileString("Status", "CurStat", "", 255, inst.Work("QZUpdate.ini")), "4");
  EXPECT_EQ(pf::ReadProfileString("Status", "ErrorCode", "", 255, inst.Work("QZUpdate.ini")), "-198");
  EXPECT_EQ(inst.run.flags.finish_state.get(), kFinishStateDone);
  // The stamping was the update's last change: undone, the executable is as it was.
  EXPECT_EQ(ReadBytes(inst.App("Orvane7.exe")), exe);
}

TEST(BackupFile, ACopyCutShortFailsTheEntryAndLeavesNoPartialCopy) {
  Installation inst;
  inst.run.flags.backup_enabled = true;
  const Bytes big(100000, 0x5A);
  WriteBytes(inst.App("Big.dat"), big);
  inst.WriteChunk("temp2.cab", ToBytes("small"));
  inst.WriteManifest("[Core]\nFile1CAB=temp2.cab\nFile1Dest=Big.dat\nFile1Flag=2\nNumFiles=1\n");
  UpdateResult result;
  {
    FileSizeLimit limit(50000);
    result = inst.Walk();
  }
  EXPECT_EQ(result, UpdateResult::kWalkIncomplete);
  EXPECT_EQ(ReadBytes(inst.App("Big.dat")), big);
  EXPECT_FALSE(pf::PathExists(inst.Backup("Big.dat")));
  EXPECT_FALSE(pf::PathExists(inst.App("Big.dat~new")));
  EXPECT_FALSE(pf::PathExists(inst.App("QZUpdate.journal")));
}

}  // namespace
}  // namespace qz::test
