// The base-build verification over main executables made by the fixture maker: where it
// looks for the program, what it accepts, and the one message it shows for each refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "discovery/base_build.h"
#include "format/installation_data_block.h"
#include "fake_registry.h"
#include "main_executable.h"
#include "platform/files.h"
#include "recording_ui.h"
#include "scratch_folder.h"

namespace qz {
namespace {

namespace pf = qz::platform;
using fixtures::FillerBytes;
using fixtures::MainExecutableOptions;
using fixtures::MakeMainExecutable;
using pf::RegistryHive;
using test::Bytes;
using test::RecordingUi;
using test::ShownMessage;

constexpr std::string_view kToolsKey = "Software\\Tormel\\Orvane 7\\Tools";

// A small program with its block and build record, padded to the first accepted sum.
Bytes AcceptedProgram(std::string_view installation_data = "|user 1234|serial 99-8877|") {
  return MakeMainExecutable({.body = FillerBytes(6000),
                             .block_at = 2100,
                             .installation_data = std::string(installation_data),
                             .build_at = 4000});
}

std::vector<ShownMessage> OneError(std::string_view text) {
  return {{"Orvane Error", std::string(text), pf::MessageStyle::kOk}};
}

// What the check gives: the variant of every accepted build, or nothing.
const std::optional<int> kAccepted = 200;
const std::optional<int> kRefused;

class VerifyBaseBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pf::CreateFolder(application_), 0u);
    ASSERT_EQ(pf::CreateFolder(tools_), 0u);
  }

  void SetToolsDir(RegistryHive hive, std::string_view text) {
    registry_.SetString(hive, kToolsKey, "Tools_Dir", text);
  }
  void InstallProgram(const Bytes& bytes) { test::WriteBytes(program_, bytes); }
  // The variant of an accepted build, or nothing.
  std::optional<int> Verify() {
    const InstalledBuild installed = VerifyBaseBuild(registry_.Reader());
    EXPECT_NE(installed.kind, InstalledBuildKind::kAlreadyUpdated);
    if (installed.kind != InstalledBuildKind::kAccepted) return std::nullopt;
    return installed.variant_number;
  }

  test::ScratchFolder root_;
  const std::string application_ = root_ / "Orvane 7";
  const std::string tools_ = application_ + "\\Tools";
  const std::string program_ = application_ + "\\Orvane7.exe";
  test::FakeRegistry registry_;
};

// The base builds every updater accepts, each with the variant 200.
constexpr std::uint32_t kKnownBaseBuildSums[] = {0xFBCFE935, 0xFBCF929C, 0xFC0EF074, 0xFBF7889D,
                                                  0xFBF7F7DC, 0xFC1770ED, 0xFBB4038F, 0xFB9AEC23,
                                                  0xFBC61FC3, 0xFC010D5D, 0xFC008A80};

TEST_F(VerifyBaseBuildTest, AcceptsEveryKnownBaseBuildAndSetsItsVariant) {
  SetToolsDir(RegistryHive::kCurrentUser, tools_);
  for (const std::uint32_t sum : kKnownBaseBuildSums) {
    SCOPED_TRACE(testing::Message() << std::hex << sum);
    const Bytes program = MakeMainExecutable(
        {.body = FillerBytes(6000), .block_at = 2100, .base_build_sum = sum});
    InstallProgram(program);
    EXPECT_EQ(Verify(), kAccepted);
    EXPECT_EQ(test::ReadBytes(program_), program);  // the file itself is not changed
  }
  EXPECT_EQ(RecordingUi::Shown(), std::vector<ShownMessage>{});
}

TEST_F(VerifyBaseBuildTest, RefusesAProgramItCannotCheckOrDoesNotKnow) {
  Bytes unknown = AcceptedProgram();
  unknown[10] ^= 0x01;  // outside the block: another build
  Bytes block_cut_by_the_end = FillerBytes(3000);
  const std::string marker_and_a_little = std::string(kInstallationDataMarker) + "|user|";
  block_cut_by_the_end.insert(block_cut_by_the_end.end(), marker_and_a_little.begin(),
                              marker_and_a_little.end());
  block_cut_by_the_end.resize(block_cut_by_the_end.size() + 200, 0);  // 255 bytes from the marker

  struct Case {
    std::string_view name;
    Bytes program;
    std::string_view message;
  };
  const Case cases[] = {
      {"an unknown sum", unknown, "Unknown Orvane Version."},
      {"no installation-data marker", FillerBytes(3000), "Installation Data Error."},
      {"a block cut by the end of the file", block_cut_by_the_end, "Installation Data Error."},
      {"an empty file", Bytes{}, "Installation Data Error."},
  };
  SetToolsDir(RegistryHive::kCurrentUser, tools_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingUi::Reset();
    InstallProgram(c.program);
    EXPECT_EQ(Verify(), kRefused);
    EXPECT_EQ(RecordingUi::Shown(), OneError(c.message));
  }
}

TEST_F(VerifyBaseBuildTest, AcceptsABlockThatEndsTheFile) {
  // The sum does not depend on where the bytes are: moving the block from the start to
  // the end keeps an accepted sum and leaves the block just inside the file.
  const Bytes made = MakeMainExecutable({.body = FillerBytes(3000), .block_at = 0});
  Bytes program(made.begin() + kInstallationDataSize, made.end());
  program.insert(program.end(), made.begin(), made.begin() + kInstallationDataSize);
  InstallProgram(program);
  SetToolsDir(RegistryHive::kCurrentUser, tools_);
  EXPECT_EQ(Verify(), kAccepted);
}

TEST_F(VerifyBaseBuildTest, CannotOpenAMissingProgramOrOneHeldOpenByAnother) {
  SetToolsDir(RegistryHive::kCurrentUser, tools_);
  EXPECT_EQ(Verify(), kRefused);
  EXPECT_EQ(RecordingUi::Shown(), OneError("File Open Error."));

  InstallProgram(AcceptedProgram());
  RecordingUi::Reset();
  pf::FileHandle held = pf::OpenFile(program_, pf::OpenMode::kReadExclusiveExisting);
  ASSERT_TRUE(held.valid());
  EXPECT_EQ(Verify(), kRefused);
  EXPECT_EQ(RecordingUi::Shown(), OneError("File Open Error."));
  EXPECT_TRUE(pf::CloseFile(held));

  RecordingUi::Reset();
  EXPECT_EQ(Verify(), kAccepted);
  EXPECT_EQ(RecordingUi::Shown(), std::vector<ShownMessage>{});
}

TEST_F(VerifyBaseBuildTest, LocatesTheProgramFromToolsDirInTheUsersHiveFirst) {
  const std::string nowhere = root_ / "Nowhere\\Tools";
  struct Case {
    std::string_view name;
    std::optional<std::string> current_user;
    std::optional<std::string> local_machine;
    bool program_in_tools_folder = false;
    std::optional<std::string_view> message = std::nullopt;  // nothing: accepted
  };
  const Case cases[] = {
      {"the user's hive", tools_, std::nullopt},
      {"the machine hive when the user's has none", std::nullopt, tools_},
      {"the user's hive wins", nowhere, tools_, false, "File Open Error."},
      {"the user's hive wins over a wrong machine value", tools_, nowhere},
      {"a value too large for the buffer is missing", std::string(1024, 'x'), tools_},
      {"a trailing backslash: the Tools folder itself", tools_ + "\\", std::nullopt, true},
      {"no value in either hive", std::nullopt, std::nullopt, false, "Orvane cannot be located."},
      {"a value without a backslash", "Tools", tools_, false, "Orvane cannot be located."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingUi::Reset();
    registry_ = test::FakeRegistry();
    if (c.current_user) SetToolsDir(RegistryHive::kCurrentUser, *c.current_user);
    if (c.local_machine) SetToolsDir(RegistryHive::kLocalMachine, *c.local_machine);
    const std::string in_tools = tools_ + "\\Orvane7.exe";
    static_cast<void>(pf::DeleteFile(program_));  // clean-up or setup: what cannot go does not matter here
    static_cast<void>(pf::DeleteFile(in_tools));  // clean-up or setup: what cannot go does not matter here
    test::WriteBytes(c.program_in_tools_folder ? in_tools : program_, AcceptedProgram());

    EXPECT_EQ(Verify(), c.message ? kRefused : kAccepted);
    EXPECT_EQ(RecordingUi::Shown(),
              c.message ? OneError(*c.message) : std::vector<ShownMessage>{});
  }
}

TEST_F(VerifyBaseBuildTest, AcceptsInstallationsThatDifferOnlyInsideTheBlock) {
  const Bytes first = AcceptedProgram("|user Ann|serial 11-1111|");
  Bytes second = first;
  const std::string other =
      std::string(kInstallationDataMarker) + "|user Bob Jones|serial 22-2222|";
  const auto block = std::search(second.begin(), second.end(), kInstallationDataMarker.begin(),
                                 kInstallationDataMarker.end());
  std::fill_n(block, kInstallationDataSize, 0x5A);
  std::copy(other.begin(), other.end(), block);
  ASSERT_NE(first, second);
  EXPECT_EQ(BaseBuildSum(first), BaseBuildSum(second));

  SetToolsDir(RegistryHive::kLocalMachine, tools_);
  for (const Bytes& program : {first, second}) {
    InstallProgram(program);
    EXPECT_EQ(Verify(), kAccepted);
  }
}

// The sum of the main executable a package leaves installed tells an installation that
// holds the package's build already, before any accepted sum is looked at and without a
// message; every other program is checked as before.
TEST_F(VerifyBaseBuildTest, KnowsTheBuildThePackageLeavesInstalled) {
  const Bytes updated = MakeMainExecutable({.body = FillerBytes(5000), .block_at = 300, .build_at = 4000,
                                            .base_build_sum = 0x12345678});
  Bytes unknown = updated;
  unknown[10] ^= 0x01;
  const AcceptedBaseBuild accepts_the_updated_sum[] = {{0x12345678, 200}};
  struct Case {
    std::string_view name;
    Bytes program;
    std::span<const AcceptedBaseBuild> accepted;
    InstalledBuildKind kind;
    std::vector<ShownMessage> shown;
  };
  const Case cases[] = {
      {"the updated build", updated, KnownBaseBuilds(), InstalledBuildKind::kAlreadyUpdated, {}},
      {"the updated build, accepted too", updated, accepts_the_updated_sum, InstalledBuildKind::kAlreadyUpdated, {}},
      {"an accepted build", AcceptedProgram(), KnownBaseBuilds(), InstalledBuildKind::kAccepted, {}},
      {"another build", unknown, KnownBaseBuilds(), InstalledBuildKind::kRefused, OneError("Unknown Orvane Version.")},
  };
  SetToolsDir(RegistryHive::kCurrentUser, tools_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingUi::Reset();
    InstallProgram(c.program);
    EXPECT_EQ(VerifyBaseBuild(registry_.Reader(), c.accepted, 0x12345678).kind, c.kind);
    EXPECT_EQ(RecordingUi::Shown(), c.shown);
  }
}

TEST(BaseBuildSum, LaysTheTemplateOverTheFirstBlockOnly) {
  Bytes bytes = FillerBytes(2000);
  const std::string marker(kInstallationDataMarker);
  std::copy(marker.begin(), marker.end(), bytes.begin() + 100);
  std::copy(marker.begin(), marker.end(), bytes.begin() + 1000);
  const auto sum = BaseBuildSum(bytes);
  ASSERT_TRUE(sum.has_value());

  Bytes inside_first = bytes;
  inside_first[100 + 200] ^= 0xFF;
  EXPECT_EQ(BaseBuildSum(inside_first), sum);
  Bytes inside_second = bytes;
  inside_second[1000 + 200] ^= 0xFF;
  EXPECT_NE(BaseBuildSum(inside_second), sum);

  // The sum is that of the bytes with the template in the block's place.
  EXPECT_EQ(sum, fixtures::BaseBuildSumOf(bytes));
}

}  // namespace
}  // namespace qz
