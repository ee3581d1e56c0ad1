// Patches made by MakeDeltaPatch turn the old file into the new one when applied.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "noise.h"
#include "patch_fixture.h"

namespace qz::test {
namespace {

using patch::MakeDeltaPatch;

Bytes WithBytesChanged(Bytes bytes, std::initializer_list<std::size_t> positions) {
  for (std::size_t at : positions) bytes[at] ^= 0x5A;
  return bytes;
}

struct RoundTripCase {
  std::string name;
  Bytes old_image;
  Bytes new_image;
};

// Test names and failure messages show the case by its name.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

std::vector<RoundTripCase> RoundTripCases() {
  const Bytes text = ToBytes("The quick brown fox jumps over the lazy dog. Pack my box with "
                             "five dozen liquor jugs. How vexingly quick daft zebras jump!");
  const Bytes noise = Noise(4096, 1);
  // Long unchanged runs need u16 and u32 counts.
  const Bytes large = Noise(200000, 2);
  return {
      {"BothEmpty", {}, {}},
      {"OldEmpty", {}, text},
      {"NewEmpty", text, {}},
      {"Identical", noise, noise},
      {"ShorterThanAHashWord", ToBytes("ab"), ToBytes("abc")},
      {"BytesSubstituted", noise, WithBytesChanged(noise, {0, 1, 700, 701, 702, 4095})},
      {"InsertedAndDeleted", noise,
       Concat({Slice(noise, 0, 1000), ToBytes("inserted"), Slice(noise, 1500, 4096)})},
      {"BlocksMoved", noise,
       Concat({Slice(noise, 3000, 4096), Slice(noise, 0, 1000), Slice(noise, 1000, 3000)})},
      {"RunsRepeated", text, Concat({text, Slice(text, 10, 40), text})},
      {"UnchangedTail", Concat({ToBytes("old head "), noise}),
       Concat({ToBytes("a new and longer head "), noise})},
      {"NothingInCommon", Noise(500, 3), Noise(700, 4)},
      {"LargeWithFewEdits", large,
       Concat({WithBytesChanged(Slice(large, 0, 120000), {5, 70000}), ToBytes("xyz"),
               Slice(large, 120000, 200000)})},
  };
}

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase>, public PatchFixture {};

TEST_P(RoundTripTest, PatchTurnsOldIntoNew) {
  const RoundTripCase& c = GetParam();
  WriteOld(c.old_image);
  WritePatch(MakeDeltaPatch(c.old_image, c.new_image));

  EXPECT_TRUE(Apply());
  EXPECT_EQ(ReadBytes(output_path()), c.new_image);
  EXPECT_TRUE(RecordingUi::Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Generator, RoundTripTest, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto& info) { return info.param.name; });

// A patch carries the differences, not the file: a few substituted bytes cost a few
// counted copies of a handful of bytes each (blocks alone would take 17 bytes per edit).
TEST(MakeDeltaPatchTest, SmallEditsMakeASmallPatch) {
  const Bytes old_image = Noise(10000, 5);
  const Bytes new_image = WithBytesChanged(old_image, {17, 5000, 5001, 9999});
  EXPECT_LT(MakeDeltaPatch(old_image, new_image).size(), 40u);
  EXPECT_LE(MakeDeltaPatch(old_image, old_image).size(), 4u + 17u) << "one command copying it all";
}

}  // namespace
}  // namespace qz::test
