// The two marker operations on the main executable: stamping the build number and
// blanking (and restoring) the installation-data block.
#include <gtest/gtest.h>

#include "apply/build_stamp.h"
#include "apply/installation_data_blanking.h"
#include "common/marker_search.h"
#include "format/installation_data_block.h"
#include "installation_fixture.h"
#include "main_executable.h"
#include "platform/files.h"
#include "recording_ui.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;

// FindMarker only accepts a match that ends before the data's last byte. With this 4-byte marker
// and n bytes, a start at n-4 is never matched: "MARKx" (n=5) is found at 0, while "MARK" (n=4)
// and "xMARK" (start 1 of 5) are not found.
TEST(MarkerSearch, TheLastPositionWhereTheMarkerFitsIsNotExamined) {
  const std::string marker = "MARK";
  struct Case {
    std::string data;
    std::optional<std::size_t> found;
  };
  const Case cases[] = {
      {"MARK", std::nullopt},     // n equals the marker's size
      {"MARKx", 0},               // ends one before the last byte
      {"xMARK", std::nullopt},    // ends on the last byte
      {"xxMARKxMARKx", 2},        // the first occurrence wins
      {"MAR", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const Bytes data = ToBytes(c.data);
    EXPECT_EQ(FindMarker(data.data(), data.size(), marker), c.found) << c.data;
  }
}

// A record is kBuildMarker, the build as five zero-padded digits, then a NUL byte: 391 gives
// marker + "00391" + '\0'. Builds outside 0..32767 give an empty result, not a record.
TEST(BuildRecord, IsTheMarkerFiveDigitsAndANul) {
  const std::pair<int, std::string> cases[] = {
      {0, "00000"}, {7, "00007"}, {99, "00099"}, {391, "00391"},
      {1000, "01000"}, {9999, "09999"}, {10000, "10000"}, {32767, "32767"}};
  for (const auto& [build, digits] : cases) {
    const auto record = FormatBuildRecord(build);
    ASSERT_TRUE(record) << build;
    std::string expected = std::string(kBuildMarker) + digits;
    // The NUL is pushed separately because appending the literal "\0" to a std::string adds
    // nothing: the literal ends at its first byte.
    expected.push_back('\0');
    EXPECT_EQ(std::string(record->begin(), record->end()), expected) << build;
  }
  EXPECT_FALSE(FormatBuildRecord(-1));
  EXPECT_FALSE(FormatBuildRecord(32768));
}

// The package tool reads the build a tree's main executable carries as the updater writes
// it: the record read back is the number stamped, and bytes that are not a whole record
// carry none.
TEST(BuildRecord, ReadsBackAsTheBuildItCarries) {
  for (const int build : {0, 7, 391, 10000, 32767}) {
    const auto record = FormatBuildRecord(build);
    ASSERT_TRUE(record);
    // The record follows other bytes, so CarriedBuild has to find it by its marker rather than
    // read it from offset 0.
    Bytes bytes = ToBytes("head");
    bytes.insert(bytes.end(), record->begin(), record->end());
    EXPECT_EQ(CarriedBuild(bytes), build);
  }
  const std::string marker(kBuildMarker);
  // The first row with two markers shows that reading stops at the first marker, even though a
  // second valid record follows.
  const std::pair<std::string, std::optional<int>> cases[] = {
      {"no marker at all", std::nullopt},
      {marker + "0039", std::nullopt},                    // four digits, then the end
      {marker + "0039x!", std::nullopt},                  // a digit missing
      {marker + "00391" + marker + "00392!", 391},        // the first record counts
      {"x" + marker.substr(1) + "00391!", std::nullopt},  // a marker cut short
  };
  for (const auto& [text, build] : cases) EXPECT_EQ(CarriedBuild(ToBytes(text)), build) << text;
}

// Writes marker, digits and a NUL at `at` into a copy of `bytes`. The caller keeps `at` plus the
// record's length inside the buffer, since the copy is not bounds-checked.
Bytes WithBuild(Bytes bytes, std::size_t at, std::string_view digits) {
  const std::string record = std::string(kBuildMarker) + std::string(digits);
  std::copy(record.begin(), record.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  bytes[at + record.size()] = 0;
  return bytes;
}

// The file is searched in 64000-byte chunks. A record at 63990 starts in one chunk and ends in the
// next, so the search must carry the overlap. The record at 180000 must keep "00123" because only
// the first marker is stamped.
TEST(StampBuildNumber, FindsTheFirstMarkerAlsoAcrossAChunkBoundary) {
  // 63990 straddles the first 64000-byte chunk; 130000 lies in a later chunk.
  for (std::size_t at : {std::size_t{100}, std::size_t{63990}, std::size_t{130000}}) {
    Installation inst;
    Bytes exe = MainExecutable(200000, 5000, at);
    exe = WithBuild(exe, 180000, "00123");  // a second marker stays as it is
    WriteBytes(inst.App("Orvane7.exe"), exe);

    EXPECT_EQ(StampBuildNumber(inst.App("Orvane7.exe"), 391), UpdateResult::kComplete) << at;
    // The expected bytes come from `exe`, which already holds the second record at 180000. So this
    // one comparison also shows that the second record is untouched.
    EXPECT_EQ(ReadBytes(inst.App("Orvane7.exe")), WithBuild(exe, at, "00391")) << at;
    // Stamping again rewrites the same bytes.
    EXPECT_EQ(StampBuildNumber(inst.App("Orvane7.exe"), 391), UpdateResult::kComplete);
    EXPECT_EQ(ReadBytes(inst.App("Orvane7.exe")), WithBuild(exe, at, "00391")) << at;
  }
  // No run, including a repeated stamp over digits that are already "00391", may show a message.
  EXPECT_TRUE(RecordingUi::Shown().empty());
}

TEST(StampBuildNumber, LeavesAnExecutableWithoutMarkerAlone) {
  Installation inst;
  // Passing npos as the build position gives an executable with no build marker. Stamping it still
  // reports kComplete and leaves every byte as it was.
  const Bytes exe = MainExecutable(100000, 5000, std::string::npos);
  WriteBytes(inst.App("Orvane7.exe"), exe);
  EXPECT_EQ(StampBuildNumber(inst.App("Orvane7.exe"), 391), UpdateResult::kComplete);
  EXPECT_EQ(ReadBytes(inst.App("Orvane7.exe")), exe);
}

TEST(StampBuildNumber, ALockedExecutableBeepsWarnsAndFails) {
  Installation inst;
  const Bytes exe = MainExecutable(1000, 10, 500);
  WriteBytes(inst.App("Orvane7.exe"), exe);
  // The exclusive handle stays open across the call, so the updater's own open fails. It is closed
  // only afterwards so the bytes can be compared.
  pf::FileHandle lock = pf::OpenFile(inst.App("Orvane7.exe"), pf::OpenMode::kReadExclusiveExisting);
  ASSERT_TRUE(lock.valid());
  const UpdateResult result = StampBuildNumber(inst.App("Orvane7.exe"), 391);
  EXPECT_TRUE(pf::CloseFile(lock));

  EXPECT_EQ(result, UpdateResult::kStampNotDone);
  EXPECT_EQ(RecordingUi::Beeps(), 1);
  const std::vector<ShownMessage> expected = {
      {"Orvane Registration Error", "Installation Error BUILDNUMBER 116:5",
       pf::MessageStyle::kOkWarning}};
  EXPECT_EQ(RecordingUi::Shown(), expected);
  EXPECT_EQ(ReadBytes(inst.App("Orvane7.exe")), exe);
}

TEST(InstallationDataBlock, TemplatesShareTheirHeadAndDifferFromByte205) {
  const InstallationDataBlock& verify = VerificationTemplate();
  const InstallationDataBlock& blank = BlankTemplate();
  // Reads the template as a C string, which relies on a NUL inside the block; the check of byte
  // 255 pins the block's last byte to zero.
  const std::string verify_text(reinterpret_cast<const char*>(verify.data()));
  EXPECT_EQ(verify_text,
            "CMIFAKMJSPLSDSM|0123456789|0123456789|01234567890|1234567890|01234567890|"
            "01234567890|01234567890|01234567890|01234567890|01234567890|01234567890|"
            "01234567890|01234567890|01234567890|01234567890|01234567890|123456789|"
            "123456789|123456789|123456789|123456789|");
  EXPECT_EQ(verify[255], 0);
  // Both templates match up to byte 205; from there on the blank template is all zeros.
  EXPECT_TRUE(std::equal(verify.begin(), verify.begin() + 205, blank.begin()));
  EXPECT_TRUE(std::all_of(blank.begin() + 205, blank.end(), [](std::uint8_t b) { return b == 0; }));
}

// Blanking reads the file in 256000-byte chunks, and a block at 255990 crosses into the second
// chunk. The extra marker at 550000 must survive, because only the first block is overwritten.
TEST(InstallationDataBlock, BlankingWritesTheTemplateOverTheFirstBlockAndCanBeUndone) {
  // 255990 straddles the first 256000-byte chunk.
  for (std::size_t at : {std::size_t{0}, std::size_t{255990}, std::size_t{400000}}) {
    Installation inst;
    Bytes exe = MainExecutable(600000, at, 500000);
    const std::string second = std::string(kInstallationDataMarker) + "|second";
    std::copy(second.begin(), second.end(), exe.begin() + 550000);
    WriteBytes(inst.App("Orvane7.exe"), exe);

    SavedInstallationData saved;
    EXPECT_EQ(BlankInstallationDataBlock(inst.App("Orvane7.exe"), saved), BlankingResult::kDone) << at;
    EXPECT_EQ(ReadBytes(inst.App("Orvane7.exe")), fixtures::BlankedMainExecutable(exe)) << at;

    // Restore uses only what `saved` captured during the blanking and must give back the original
    // bytes exactly.
    EXPECT_TRUE(RestoreInstallationDataBlock(inst.App("Orvane7.exe"), saved));
    EXPECT_EQ(ReadBytes(inst.App("Orvane7.exe")), exe) << at;
  }
}

TEST(InstallationDataBlock, BlankingLeavesFilesWithoutAWholeBlockAlone) {
  Installation inst;
  // No marker at all; then a marker closer than 256 bytes to the end.
  Bytes exe = MainExecutable(10000, 0, 5000);
  // Overwriting byte 0 breaks the marker of the block placed there, so the file has no marker
  // left.
  exe[0] = 'X';
  WriteBytes(inst.App("Orvane7.exe"), exe);
  SavedInstallationData saved;
  EXPECT_EQ(BlankInstallationDataBlock(inst.App("Orvane7.exe"), saved), BlankingResult::kDone);
  EXPECT_EQ(ReadBytes(inst.App("Orvane7.exe")), exe);

  // This block starts 200 bytes before the end, too short for a whole 256-byte block. Blanking
  // skips it and still reports kDone.
  const Bytes short_block = MainExecutable(10000, 10000 - 200, 5000);
  WriteBytes(inst.App("Orvane7.exe"), short_block);
  EXPECT_EQ(BlankInstallationDataBlock(inst.App("Orvane7.exe"), saved), BlankingResult::kDone);
  EXPECT_EQ(ReadBytes(inst.App("Orvane7.exe")), short_block);
  // Neither blanking above changed anything, so `saved` holds nothing. Restoring then succeeds and
  // leaves the file unchanged.
  EXPECT_TRUE(RestoreInstallationDataBlock(inst.App("Orvane7.exe"), saved));  // nothing to put back
  EXPECT_EQ(ReadBytes(inst.App("Orvane7.exe")), short_block);
  EXPECT_TRUE(RecordingUi::Shown().empty());
}

TEST(InstallationDataBlock, BlankingALockedExecutableWarns) {
  Installation inst;
  WriteBytes(inst.App("Orvane7.exe"), MainExecutable(1000, 10, 500));
  pf::FileHandle lock = pf::OpenFile(inst.App("Orvane7.exe"), pf::OpenMode::kReadExclusiveExisting);
  SavedInstallationData saved;
  // Unlike stamping, a failed open here has its own result, kOpenFailed. Only the warning's
  // caption and style are checked, not its text.
  EXPECT_EQ(BlankInstallationDataBlock(inst.App("Orvane7.exe"), saved), BlankingResult::kOpenFailed);
  EXPECT_TRUE(pf::CloseFile(lock));
  ASSERT_EQ(RecordingUi::Shown().size(), 1u);
  EXPECT_EQ(RecordingUi::Shown()[0].caption, "Orvane Registration Error");
  EXPECT_EQ(RecordingUi::Shown()[0].style, pf::MessageStyle::kOkWarning);
}

}  // namespace
}  // namespace qz::test
