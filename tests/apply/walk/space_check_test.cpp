// An update that cannot fit changes nothing: the space it needs is weighed against each
// volume's free space first. The volumes here are a test's: a folder's volume and its
// free space come from a table.
#include <gtest/gtest.h>

#include "apply/manifest_walk.h"
#include "apply/space_check.h"
#include "installation_fixture.h"
#include "patch_writer.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "recording_ui.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;

// Two volumes: the backup folder's, and everything else's.
struct TwoVolumes {
  std::string backup_folder;
  std::uint64_t backup_free;
  std::uint64_t other_free;
  std::uint64_t unit = 1;  // the allocation unit of both
  std::optional<pf::VolumeSpace> operator()(std::string_view folder) const {
    if (std::string(folder).rfind(backup_folder.substr(0, backup_folder.size() - 1), 0) == 0) {
      return pf::VolumeSpace{"B:", backup_free, unit};
    }
    return pf::VolumeSpace{"C:", other_free, unit};
  }
};

UpdateResult WalkWith(Installation& inst, const FreeSpaceReader& free_space) {
  const StagedManifest manifest{inst.run.manifest_path, inst.run.folders.work};
  return ApplyManifest({.folders = inst.run.folders,
                        .manifest = manifest,
                        .staged = inst.run.staged,
                        .backup_enabled = inst.run.flags.backup_enabled,
                        .current_entry = inst.run.progress.current_entry,
                        .build = 391,
                        .free_space = free_space});
}

const ShownMessage kNotEnoughSpace{
    "Orvane Updater", "There is not enough free disk space for the update. Nothing was changed.",
    pf::MessageStyle::kOk};

TEST(SpaceCheck, AnUpdateThatDoesNotFitChangesNothing) {
  struct Case {
    const char* name;
    bool backups;
    std::uint64_t backup_free;
    std::uint64_t other_free;
    bool fits;
    std::uint64_t unit = 1;
  };
  // The old file is 40,000 bytes, the new one 60,000, the patched library 100,000.
  const Case cases[] = {
      {"plenty everywhere", true, 10'000'000, 10'000'000, true},
      {"the backups' volume too small for the old files", true, 30'000, 10'000'000, false},
      {"no backups: their volume does not count", false, 30'000, 10'000'000, true},
      {"too small for the new file and the patch's output", false, 10'000'000, 120'000, false},
      {"room for the bytes", false, 10'000'000, 300'000, true},
      // Each of the five files (the new file, the expanded patch, its output, the main
      // executable's copy, the journal) takes whole 64 KB units: 393,216 bytes at least.
      {"room for the bytes but not for the units they take", false, 10'000'000, 300'000, false, 65'536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingUi::Reset();
    Installation inst;
    inst.run.flags.backup_enabled = c.backups;
    const Bytes old_file(40'000, 'o');
    const Bytes old_lib(1'000, 'l');
    Bytes new_lib(100'000, 'L');
    WriteBytes(inst.App("Big.dat"), old_file);
    WriteBytes(inst.App("Lib.dll"), old_lib);
    inst.WriteChunk("temp2.cab", Bytes(60'000, 'n'));
    inst.WriteChunk("temp3.cab", patch::MakeDeltaPatch(old_lib, new_lib));
    inst.WriteManifest("[Core]\nFile1CAB=temp2.cab\nFile1Dest=Big.dat\nFile1Flag=2\n"
                       "File2CAB=temp3.cab\nFile2Dest=Lib.dll\nFile2Flag=1\nNumFiles=2\n");

    const UpdateResult result = WalkWith(inst, TwoVolumes{inst.run.folders.backup, c.backup_free, c.other_free, c.unit});

    if (c.fits) {
      EXPECT_EQ(result, UpdateResult::kComplete);
      EXPECT_EQ(ReadBytes(inst.App("Lib.dll")), new_lib);
      continue;
    }
    EXPECT_EQ(result, UpdateResult::kNotEnoughSpace);
    EXPECT_EQ(RecordingUi::Shown(), std::vector<ShownMessage>{kNotEnoughSpace});
    EXPECT_EQ(ReadBytes(inst.App("Big.dat")), old_file);
    EXPECT_EQ(ReadBytes(inst.App("Lib.dll")), old_lib);
    EXPECT_TRUE(pf::PathExists(inst.Work("temp2.cab"))) << "not even a chunk was expanded";
    EXPECT_FALSE(pf::PathExists(inst.Backup("Big.dat")));
    EXPECT_FALSE(pf::PathExists(inst.App("QZUpdate.journal")));
  }
}

// The check cannot see another program fill the disk during the walk: a write that then
// fails for lack of space undoes the update as any failure does, and says that the disk is
// full, as the check would have. Any other failure is an entry that failed.
TEST(SpaceCheck, AVolumeThatFillsUpDuringTheWalkIsReportedAsFull) {
  const std::pair<std::uint32_t, UpdateResult> cases[] = {
      {pf::kErrorDiskFull, UpdateResult::kNotEnoughSpace},
      {pf::kErrorHandleDiskFull, UpdateResult::kNotEnoughSpace},
      {pf::kErrorAccessDenied, UpdateResult::kWalkIncomplete},
  };
  for (const auto& [error, expected] : cases) {
    SCOPED_TRACE(error);
    RecordingUi::Reset();
    Installation inst;
    WriteBytes(inst.App("Big.dat"), Bytes(4'000, 'o'));
    inst.WriteChunk("temp2.cab", Bytes(6'000, 'n'));
    inst.WriteManifest("[Core]\nFile1CAB=temp2.cab\nFile1Dest=Big.dat\nFile1Flag=2\nNumFiles=1\n");

    // The expansion's write: the journal's record is written before it.
    pf::ArmFault({.operation = pf::FaultOperation::kWrite, .nth = 2, .error = error});
    const UpdateResult result = WalkWith(inst, TwoVolumes{inst.run.folders.backup, 10'000'000, 10'000'000});
    pf::DisarmFaults();

    EXPECT_EQ(result, expected);
    EXPECT_EQ(RecordingUi::Shown(), expected == UpdateResult::kNotEnoughSpace ? std::vector<ShownMessage>{kNotEnoughSpace}
                                                                             : std::vector<ShownMessage>{});
    EXPECT_EQ(ReadBytes(inst.App("Big.dat")), Bytes(4'000, 'o'));
    EXPECT_FALSE(pf::PathExists(inst.App("QZUpdate.journal")));
  }
}

}  // namespace
}  // namespace qz::test
