// Applying delta patches: the command set, the checksum, and every way a patch fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "patch_fixture.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;
using patch::PatchWriter;

class DeltaPatchTest : public ::testing::Test, public PatchFixture {};

// Old "ABCDEF": a short copy of 2 with the replacement "X" for "C", then a block copying
// "DEF" from offset 3 with the literal "!"; trailer 459.
const Bytes kWorkedExamplePatch = {0x82, 0x58, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03,
                                   0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06,
                                   0x00, 0x00, 0x00, 0x21, 0xCB, 0x01, 0x00, 0x00};

TEST_F(DeltaPatchTest, WorkedExampleMakesItsOutput) {
  WriteOld(ToBytes("ABCDEF"));
  WritePatch(kWorkedExamplePatch);

  EXPECT_TRUE(Apply());
  EXPECT_EQ(ReadText(output_path()), "ABXDEF!");
  EXPECT_TRUE(RecordingUi::Shown().empty());
}

TEST_F(DeltaPatchTest, WriterSpellsTheWorkedExampleByteForByte) {
  const Bytes patch = PatchWriter().ShortCopy(2, 'X').Block(3, 3, ToBytes("!"), 6).FinishFor(
      ToBytes("ABXDEF!"));
  EXPECT_EQ(patch, kWorkedExamplePatch);
}

// --- The commands -----------------------------------------------------------------------

Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 % 251);
  return bytes;
}

struct CommandCase {
  std::string name;
  Bytes old_image;
  Bytes stream;
  Bytes expected;
};

// Test names and failure messages show the case by its name.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

std::vector<CommandCase> CommandCases() {
  // Counts wider than the next smaller operand, so that a count read short shows.
  const Bytes big = Pattern(70001);
  const Bytes medium = Pattern(300);
  return {
      {"ShortCopyOfZeroSkipsOneOldByte", ToBytes("ABC"),
       PatchWriter().ShortCopy(0, 'x').ShortCopy(1, 'y').stream(), ToBytes("xBy")},
      {"U32Count", big, PatchWriter().CopyU32(70000, '!').stream(),
       Concat({Slice(big, 0, 70000), ToBytes("!")})},
      {"U16Count", medium, PatchWriter().CopyU16(290, '!').ShortCopy(2, '?').stream(),
       Concat({Slice(medium, 0, 290), ToBytes("!"), Slice(medium, 291, 293), ToBytes("?")})},
      {"U8CountsIncludingZero", ToBytes("ABCDEFGH"),
       PatchWriter().CopyU8(3, 'x').CopyU8(0, 'y').ShortCopy(1, 'z').stream(),
       ToBytes("ABCxyFz")},
      {"BlockWithZeroLengthsMovesBackwards", ToBytes("ABCD"),
       PatchWriter().ShortCopy(2, 'x').Block(0, 0, {}, 0).ShortCopy(1, 'y').stream(),
       ToBytes("ABxAy")},
      {"BlockCopyIgnoresTheOldPosition", ToBytes("ABCDEF"),
       PatchWriter().ShortCopy(1, 'x').Block(4, 2, ToBytes("-"), 1).ShortCopy(1, '!').stream(),
       ToBytes("AxEF-B!")},
      {"BlockOfLiteralsFromAnEmptyOldFile", {},
       PatchWriter().Block(0, 0, ToBytes("new"), 0).stream(), ToBytes("new")},
      {"BlockMayPointTheOldPositionAnywhere", ToBytes("ABC"),
       PatchWriter().Block(0, 0, {}, 0xFFFFFFF0).Block(1, 2, {}, 0).stream(), ToBytes("BC")},
      {"EmptyCopiesPastTheEndAppendBytes", ToBytes("AB"),
       PatchWriter().ShortCopy(2, 'x').ShortCopy(0, 'y').CopyU8(0, 'z').stream(),
       ToBytes("ABxyz")},
      {"TrailingUnchangedRunEndsWithABlock", ToBytes("ABCDEF"),
       PatchWriter().ShortCopy(1, 'b').Block(2, 4, {}, 6).stream(), ToBytes("AbCDEF")},
  };
}

class CommandTest : public ::testing::TestWithParam<CommandCase>, public PatchFixture {};

TEST_P(CommandTest, WritesTheExpectedOutput) {
  const CommandCase& c = GetParam();
  WriteOld(c.old_image);
  WritePatch(PatchWriter().Raw(c.stream).FinishFor(c.expected));

  EXPECT_TRUE(Apply());
  EXPECT_EQ(ReadBytes(output_path()), c.expected);
  EXPECT_TRUE(RecordingUi::Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Opcodes, CommandTest, ::testing::ValuesIn(CommandCases()),
                         [](const auto& info) { return info.param.name; });

// --- The checksum -----------------------------------------------------------------------

struct ChecksumCase {
  std::string name;
  Bytes output;
  std::uint32_t trailer;
};

// Test names and failure messages show the case by its name.
void PrintTo(const ChecksumCase& c, std::ostream* os) { *os << c.name; }

class ChecksumTest : public ::testing::TestWithParam<ChecksumCase>, public PatchFixture {};

// Bytes from 0x80 up count negatively; an unsigned sum would miss every one of these.
TEST_P(ChecksumTest, BytesCountAsSigned) {
  WriteOld({});
  WritePatch(PatchWriter().Block(0, 0, GetParam().output, 0).Finish(GetParam().trailer));

  EXPECT_TRUE(Apply());
  EXPECT_TRUE(RecordingUi::Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(
    SignedBytes, ChecksumTest,
    ::testing::Values(ChecksumCase{"FFNeedsAllOnes", {0xFF}, 0xFFFFFFFF},
                      ChecksumCase{"OneAndFFSumToZero", {0x01, 0xFF}, 0},
                      ChecksumCase{"Mixed", {0x80, 0x7F, 0x10}, 0x0F}),
    [](const auto& info) { return info.param.name; });

TEST_F(DeltaPatchTest, TrailerAlonePatchesToAnEmptyFile) {
  WriteOld(ToBytes("ABC"));
  WritePatch({0, 0, 0, 0});

  EXPECT_TRUE(Apply());
  EXPECT_TRUE(ReadBytes(output_path()).empty());
  EXPECT_TRUE(RecordingUi::Shown().empty());
}

Bytes ReadBytesIfPresent(const std::string& path) {
  return pf::PathExists(path) ? ReadBytes(path) : Bytes{};
}

// The patch error log is the real one of the temporary folder: only the bytes this run
// appends are looked at, and nothing that was there before is removed.
TEST_F(DeltaPatchTest, ChecksumMismatchShows114AndLogsOneLine) {
  const std::string log_path = pf::TempFolder() + "RegLog.txt";
  const Bytes log_before = ReadBytesIfPresent(log_path);
  WriteOld(ToBytes("ABCDEF"));
  WritePatch(PatchWriter().ShortCopy(2, 'X').Block(3, 3, ToBytes("!"), 6).Finish(460));

  EXPECT_FALSE(Apply());
  EXPECT_EQ(RecordingUi::Shown(), std::vector<ShownMessage>{kChecksumErrorBox});
  const Bytes log_after = ReadBytesIfPresent(log_path);
  ASSERT_GE(log_after.size(), log_before.size());
  EXPECT_EQ(Slice(log_after, 0, log_before.size()), log_before);
  EXPECT_EQ(Slice(log_after, log_before.size(), log_after.size()),
            ToBytes("Error Patching File: " + output_path() + "\r\n"));
  // The complete output stays for the caller, closed.
  EXPECT_EQ(ReadText(output_path()), "ABXDEF!");
  EXPECT_TRUE(pf::DeleteFile(output_path()));
}

// --- Malformed patches ------------------------------------------------------------------

struct MalformedCase {
  std::string name;
  Bytes stream;
};

// Test names and failure messages show the case by its name.
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

std::vector<MalformedCase> MalformedCases() {
  return {
      {"Opcode3", {0x03, 'x'}},
      {"Opcode5AfterACountedCopy", PatchWriter().CopyU8(1, 'x').Raw({0x05, 'y'}).stream()},
      {"Opcode127", {0x7F, 'x'}},
      {"ShortCopyWithoutReplacementByte", {0x82}},
      {"U32CountCut", {0x01, 0x02, 0x00, 0x00}},
      {"U16CountCut", {0x02, 0x01}},
      {"U8CountMissing", {0x04}},
      {"U8CopyWithoutReplacementByte", {0x04, 0x01}},
      {"BlockRecordCut", {0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}},
      {"BlockLiteralPastTheEnd", PatchWriter().BlockRecord(0, 0, 5, 0).Raw(ToBytes("ab")).stream()},
      {"LastCommandCutAfterGoodOnes",
       PatchWriter().ShortCopy(1, 'x').BlockRecord(0, 1, 2, 0).Raw({'y'}).stream()},
      {"BlockCopyPastTheOldEnd", PatchWriter().Block(4, 3, {}, 0).stream()},
      {"BlockCopyWhoseEndWraps", PatchWriter().Block(0xFFFFFFFF, 2, {}, 0).stream()},
      {"CountedCopyPastTheOldEnd", PatchWriter().CopyU8(7, 'x').stream()},
      {"CountedCopyFromPastTheEnd", PatchWriter().Block(0, 0, {}, 10).ShortCopy(1, 'x').stream()},
      {"CountedCopyWhoseEndWraps",
       PatchWriter().Block(0, 0, {}, 0xFFFFFFFF).ShortCopy(2, 'x').stream()},
  };
}

class MalformedTest : public ::testing::TestWithParam<MalformedCase>, public PatchFixture {};

TEST_P(MalformedTest, FailsWith115AndClosesTheOutput) {
  WriteOld(ToBytes("ABCDEF"));
  WritePatch(PatchWriter().Raw(GetParam().stream).Finish(0));

  EXPECT_FALSE(Apply());
  EXPECT_EQ(RecordingUi::Shown(), std::vector<ShownMessage>{kUnknownErrorBox});
  EXPECT_TRUE(pf::DeleteFile(output_path())) << "the output is missing or still open";
}

INSTANTIATE_TEST_SUITE_P(Commands, MalformedTest, ::testing::ValuesIn(MalformedCases()),
                         [](const auto& info) { return info.param.name; });

// --- Files that cannot be loaded --------------------------------------------------------

struct LoadFailureCase {
  std::string name;
  std::function<void(PatchFixture&)> arrange;
};

// Test names and failure messages show the case by its name.
void PrintTo(const LoadFailureCase& c, std::ostream* os) { *os << c.name; }

// An old file and a patch that would apply cleanly.
void WriteGoodFiles(PatchFixture& f) {
  f.WriteOld(ToBytes("ABCDEF"));
  f.WritePatch(PatchWriter().Block(0, 6, {}, 6).FinishFor(ToBytes("ABCDEF")));
}

std::vector<LoadFailureCase> LoadFailureCases() {
  return {
      {"OldFileMissing",
       [](PatchFixture& f) { f.WritePatch(PatchWriter().Block(0, 0, {}, 0).Finish(0)); }},
      {"PatchFileMissing", [](PatchFixture& f) { f.WriteOld(ToBytes("ABCDEF")); }},
      {"PatchFileEmpty",
       [](PatchFixture& f) {
         f.WriteOld(ToBytes("ABCDEF"));
         f.WritePatch({});
       }},
      {"PatchFileShorterThanItsTrailer",
       [](PatchFixture& f) {
         f.WriteOld(ToBytes("ABCDEF"));
         f.WritePatch({0, 0, 0});
       }},
  };
}

class LoadFailureTest : public ::testing::TestWithParam<LoadFailureCase>, public PatchFixture {};

TEST_P(LoadFailureTest, FailsWith115AndCreatesNothing) {
  GetParam().arrange(*this);

  EXPECT_FALSE(Apply());
  EXPECT_EQ(RecordingUi::Shown(), std::vector<ShownMessage>{kUnknownErrorBox});
  EXPECT_FALSE(pf::PathExists(output_path()));
}

INSTANTIATE_TEST_SUITE_P(Stage1, LoadFailureTest, ::testing::ValuesIn(LoadFailureCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(DeltaPatchTest, OutputThatCannotBeCreatedFailsWith115) {
  WriteGoodFiles(*this);
  const std::string output = scratch() / "missing\\Target.dllTemp";

  EXPECT_FALSE(Apply(output));
  EXPECT_EQ(RecordingUi::Shown(), std::vector<ShownMessage>{kUnknownErrorBox});
  EXPECT_FALSE(pf::PathExists(output));
}

// The old file is opened without sharing: a file held open elsewhere cannot be patched.
TEST_F(DeltaPatchTest, OldFileHeldOpenFailsWith115) {
  WriteGoodFiles(*this);
  pf::FileHandle holder = pf::OpenFile(old_path(), pf::OpenMode::kReadExclusiveExisting);
  ASSERT_TRUE(holder.valid());

  const bool applied = ApplyOnly();
  EXPECT_TRUE(pf::CloseFile(holder));
  ExpectInputsUnchanged();

  EXPECT_FALSE(applied);
  EXPECT_EQ(RecordingUi::Shown(), std::vector<ShownMessage>{kUnknownErrorBox});
  EXPECT_FALSE(pf::PathExists(output_path()));
}

// An output left by an earlier run would match this patch's trailer, but the patcher
// wrote nothing this time, so the file proves nothing.
TEST_F(DeltaPatchTest, LeftoverOutputIsNotAcceptedWhenTheOldFileIsMissing) {
  WritePatch(kWorkedExamplePatch);
  WriteText(output_path(), "ABXDEF!");

  EXPECT_FALSE(Apply());
  EXPECT_EQ(RecordingUi::Shown(), std::vector<ShownMessage>{kUnknownErrorBox});
  EXPECT_EQ(ReadText(output_path()), "ABXDEF!");
}

}  // namespace
}  // namespace qz::test
