// Staging: the parameter file and the manifest written over whatever the work folder
// holds, the payload located, and the hand-over text naming the work folder. Staging
// works in the real work folder of the temporary folder, which each test clears.
#include <gtest/gtest.h>

#include <string>

#include "package/package_constants.h"
#include "package/payload_split.h"
#include "package/staging.h"
#include "package_test_support.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "recording_ui.h"
#include "scratch_folder.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;

const std::string kUntouched = "untouched";

class StagingTest : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }

  static std::string WorkFolder() { return pf::TempFolder() + "QZUpdate\\"; }

  // Staging, then letting go of the work folder, which the updater holds until it ends.
  static std::optional<StagedPackage> Stage(int variant) {
    std::optional<StagedPackage> staged = StagePackage(variant);
    if (staged) {
      EXPECT_TRUE(staged->work_folder.valid());
      EXPECT_TRUE(pf::CloseFile(staged->work_folder));
    }
    return staged;
  }
  static std::string ParameterFile() { return WorkFolder() + "QZUpdate.ini"; }
  static std::string Manifest() { return WorkFolder() + "temp1.cab"; }

  // Removes the work folder, or a file in its place.
  static void Clear() {
    const std::string folder = WorkFolder();
    const std::string as_file = folder.substr(0, folder.size() - 1);
    if (pf::DeleteFile(as_file)) return;
    if (pf::PathExists(as_file)) RemoveTree(folder);
  }
};

constexpr int kDefaultVariantNumber = 200;

TEST_F(StagingTest, StagesTheParameterFileAndTheManifest) {
  // Twice: an existing work folder with the files of an earlier run is fine.
  for (int run = 0; run < 2; ++run) {
    const std::optional<StagedPackage> staged = Stage(kDefaultVariantNumber);
    ASSERT_TRUE(staged.has_value());
    EXPECT_EQ(staged->hand_over, "temp1.cab [" + WorkFolder() + "]");
    EXPECT_EQ(ReadBytes(ParameterFile()), EmbeddedResource(kResourceParameterFile));
    EXPECT_EQ(ReadBytes(Manifest()), EmbeddedResource(kResourceManifest));
    EXPECT_EQ(staged->payload.value(), pf::FindDataResource(kResourcePayload).value());
    EXPECT_TRUE(staged->payload.found());
  }
  EXPECT_TRUE(RecordingUi::Shown().empty());
  // Only the payload's chunks come later; nothing else is staged.
  EXPECT_FALSE(pf::PathExists(WorkFolder() + "temp2.cab"));
}

TEST_F(StagingTest, EarlierFilesAreReplacedWhole) {
  // Nothing of an earlier run's files survives: neither the [Status] section it appended
  // to the parameter file nor, in a longer manifest, entries past the new one's end.
  const std::string status = "[Status]\r\nCurStat=3\r\n";
  const Bytes parameters = EmbeddedResource(kResourceParameterFile);
  const Bytes manifest = EmbeddedResource(kResourceManifest);
  ASSERT_EQ(pf::CreateFolder(WorkFolder()), 0u);
  WriteBytes(ParameterFile(), Concat({Bytes(parameters.size(), 'x'), ToBytes(status)}));
  WriteBytes(Manifest(), Concat({Bytes(manifest.size(), 'y'), ToBytes("\r\n[Wizards]\r\nNumFiles=5\r\n")}));

  EXPECT_TRUE(Stage(kDefaultVariantNumber).has_value());
  EXPECT_EQ(ReadBytes(ParameterFile()), parameters);
  EXPECT_EQ(ReadBytes(Manifest()), manifest);
  EXPECT_EQ(pf::ReadProfileString("Status", "CurStat", "none", 255, ParameterFile()), "none");
}

TEST_F(StagingTest, AParameterFileThatCannotBeWrittenStopsStaging) {
  // A file where the work folder should be: neither file can be written, and nothing is
  // shown.
  const std::string folder = WorkFolder();
  WriteText(folder.substr(0, folder.size() - 1), "in the way");
  EXPECT_FALSE(Stage(kDefaultVariantNumber).has_value());
  EXPECT_EQ(ReadText(folder.substr(0, folder.size() - 1)), "in the way");
  EXPECT_TRUE(RecordingUi::Shown().empty());
}

TEST_F(StagingTest, AManifestThatCannotBeWrittenStopsStaging) {
  ASSERT_EQ(pf::CreateFolder(WorkFolder()), 0u);
  WriteText(Manifest(), "held");
  pf::FileHandle held = pf::OpenFile(Manifest(), pf::OpenMode::kReadExclusiveExisting);
  ASSERT_TRUE(held.valid());
  EXPECT_FALSE(Stage(kDefaultVariantNumber).has_value());
  EXPECT_TRUE(pf::CloseFile(held));

  EXPECT_EQ(ReadBytes(ParameterFile()), EmbeddedResource(kResourceParameterFile));
  EXPECT_EQ(ReadText(Manifest()), "held");
  EXPECT_TRUE(RecordingUi::Shown().empty());
}

TEST_F(StagingTest, AnotherVariantFindsNeitherManifestNorPayload) {
  // This package has no resources 1003 and 1004: the run ends before the split would
  // report the missing payload.
  EXPECT_FALSE(Stage(201).has_value());
  EXPECT_FALSE(pf::PathExists(Manifest()));
  EXPECT_FALSE(pf::FindDataResource(kResourceOtherPayload).found());
  ProgressState progress;
  StagedFiles staged;
  EXPECT_FALSE(SplitPayload(pf::DataResource(), WorkFolder(), staged, progress, [](int) {}));
  const ShownMessage opening_error{"Orvane Patch", "Error Opening main File", pf::MessageStyle::kOk};
  EXPECT_EQ(RecordingUi::Shown(), std::vector<ShownMessage>{opening_error});
}

TEST(WriteResourceToFile, ReportsWhatCouldNotBeWritten) {
  ScratchFolder folder;
  EXPECT_FALSE(WriteResourceToFile(kResourceOtherManifest, folder / "missing.ini"));
  EXPECT_FALSE(pf::PathExists(folder / "missing.ini"));
  EXPECT_FALSE(WriteResourceToFile(kResourceParameterFile, folder / "no folder\\QZUpdate.ini"));
  EXPECT_TRUE(WriteResourceToFile(kResourceParameterFile, folder / "QZUpdate.ini"));
  EXPECT_EQ(ReadBytes(folder / "QZUpdate.ini"), EmbeddedResource(kResourceParameterFile));
}

// The suite embeds its own package (suite_package/package.txt), whose values differ from
// the common test package's: they must reach the program from the package itself.
TEST(PackageValues, ComeFromTheEmbeddedPackage) {
  ScratchFolder folder;
  ASSERT_TRUE(WriteResourceToFile(kResourceParameterFile, folder / "QZUpdate.ini"));
  EXPECT_EQ(pf::ReadProfileInt("Build", "version", -1, folder / "QZUpdate.ini"), kPackageBuild);
  EXPECT_EQ(kPackageBuild, 407);
  EXPECT_EQ(kPackageChunkTotal, 4);  // three records
}

}  // namespace
}  // namespace qz::test
