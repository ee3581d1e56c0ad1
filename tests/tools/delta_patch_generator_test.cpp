// Patches made by MakeDeltaPatch, proved through the updater's own patcher (ProvePatch),
// on small pairs that each show one kind of change, and the commands they are made of
// where the choice of command is what matters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "noise.h"
#include "patch_proof.h"
#include "patch_writer.h"
#include "recording_ui.h"
#include "scratch_folder.h"
#include "suffix_array.h"

namespace qz::test {
namespace {

using patch::MakeDeltaPatch;

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Part(const Bytes& bytes, std::size_t from, std::size_t to) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// Every `step`-th byte from `first` on changed, as a shifted address changes a program.
Bytes EveryNthChanged(Bytes bytes, std::size_t first, std::size_t step) {
  for (std::size_t at = first; at < bytes.size(); at += step) bytes[at] ^= 0x21;
  return bytes;
}

struct PatchCase {
  std::string name;
  Bytes old_image;
  Bytes new_image;
};

void PrintTo(const PatchCase& c, std::ostream* os) { *os << c.name; }

// `old_image` with new bytes inserted after runs of the given lengths: each run is the
// unchanged tail of an alignment that a block follows, so its counted copy takes every
// count width (0, short, u8, u16, u32).
Bytes InsertedAfterRuns(const Bytes& old_image, std::initializer_list<std::size_t> runs) {
  Bytes result;
  std::size_t from = 0;
  std::uint32_t seed = 20;
  for (const std::size_t run : runs) {
    result.insert(result.end(), old_image.begin() + static_cast<std::ptrdiff_t>(from),
                  old_image.begin() + static_cast<std::ptrdiff_t>(from + run));
    const Bytes inserted = Noise(40, seed++);
    result.insert(result.end(), inserted.begin(), inserted.end());
    from += run;
  }
  result.insert(result.end(), old_image.begin() + static_cast<std::ptrdiff_t>(from), old_image.end());
  return result;
}

// Pieces of `old_image` taken in turn from two places `distance` apart, `piece` bytes each,
// one byte changed in each: the cheapest way switches between two offsets while each is
// followed along the other's stretches.
Bytes FromTwoPlacesInTurn(const Bytes& old_image, std::size_t piece, std::size_t distance) {
  Bytes result;
  for (std::size_t from = 0; from + distance + piece <= old_image.size(); from += piece) {
    const std::size_t place = (from / piece) % 2 == 0 ? from : from + distance;
    Bytes taken = Part(old_image, place, place + piece);
    taken[piece / 3] ^= 0x44;
    result.insert(result.end(), taken.begin(), taken.end());
  }
  return result;
}

std::vector<PatchCase> PatchCases() {
  const Bytes noise = Noise(8192, 1);
  const Bytes large = Noise(300000, 2);
  return {
      {"BothEmpty", {}, {}},
      {"OldEmpty", {}, noise},
      {"NewEmpty", noise, {}},
      {"Identical", noise, noise},
      {"OneByteEach", {1}, {2}},
      {"ShorterThanAHashWord", ToBytes("ab"), ToBytes("abc")},
      {"ScatteredChangesInOneAlignment", noise, EveryNthChanged(noise, 3, 50)},
      {"ChangedFirstAndLastByte", noise, EveryNthChanged(noise, 0, noise.size() - 1)},
      {"DenseChangesInTheMiddle", noise,
       Join({Part(noise, 0, 3000), Noise(40, 3), Part(noise, 3040, 8192)})},
      {"Insertion", noise, Join({Part(noise, 0, 5000), Noise(300, 4), Part(noise, 5000, 8192)})},
      {"Deletion", noise, Join({Part(noise, 0, 2000), Part(noise, 2500, 8192)})},
      {"MovedBlock", noise,
       Join({Part(noise, 6000, 8192), Part(noise, 0, 6000)})},
      {"RepeatedBlock", noise, Join({noise, Part(noise, 100, 900)})},
      {"NewHeadBeforeAnUnchangedTail", Join({ToBytes("old head "), noise}),
       Join({ToBytes("a new and longer head "), noise})},
      {"NothingInCommon", Noise(3000, 5), Noise(5000, 6)},
      // The first alignment starts away from the patcher's first old position.
      {"StartsWithAMovedBlock", noise, Join({Part(noise, 4000, 8192), Noise(10, 13)})},
      // An alignment that would run past the old image's end has to stop there.
      {"GrowsPastTheOldEnd", noise, Join({Part(noise, 50, 8192), Part(noise, 0, 600)})},
      // Unchanged runs past 127, 255 and 65535 bytes need the u8, u16 and u32 counts.
      {"CountWidths", large,
       EveryNthChanged(EveryNthChanged(EveryNthChanged(large, 200, 70000), 100, 300), 10, 20000)},
      {"InsertionsAfterRunsOfEveryCountWidth", large,
       InsertedAfterRuns(large, {1, 30, 1, 128, 129, 255, 256, 257, 65535, 65536, 65537, 70000})},
      {"FromTwoPlacesInTurn", noise, FromTwoPlacesInTurn(noise, 90, 3000)},
      // A long unchanged run whose last bytes continue elsewhere in the old image.
      {"LongRunThatContinuesElsewhere", large,
       Join({Part(large, 0, 100000), Part(large, 200000, 201000), Part(large, 100000, 100500)})},
      {"LargerThan64KWithShifts", large,
       Join({EveryNthChanged(Part(large, 0, 150000), 7, 97), Noise(3, 7), Part(large, 150000, 299000)})},
  };
}

class GeneratorTest : public ::testing::TestWithParam<PatchCase> {
 protected:
  ScratchFolder scratch_;
};

TEST_P(GeneratorTest, PatchIsProvedByTheUpdatersPatcher) {
  const PatchCase& c = GetParam();
  const Bytes patch = MakeDeltaPatch(c.old_image, c.new_image);
  EXPECT_TRUE(patch::ProvePatch(c.old_image, c.new_image, patch, scratch_.path()));
  EXPECT_TRUE(RecordingUi::Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Pairs, GeneratorTest, ::testing::ValuesIn(PatchCases()),
                         [](const auto& info) { return info.param.name; });

// An unchanged file is one command that copies it all, and the trailer.
TEST(GeneratorCommandsTest, AnUnchangedFileIsOneCommand) {
  const Bytes image = Noise(10000, 5);
  EXPECT_LE(MakeDeltaPatch(image, image).size(), 4u + 17u);
}

// The proof itself: a patch that makes other bytes, or none, is not proved.
TEST(ProvePatchTest, RefusesAPatchThatMakesOtherBytes) {
  ScratchFolder scratch;
  const Bytes old_image = Noise(1000, 8);
  const Bytes new_image = EveryNthChanged(old_image, 5, 100);
  const Bytes patch = MakeDeltaPatch(old_image, new_image);
  EXPECT_FALSE(patch::ProvePatch(old_image, old_image, patch, scratch.path()));
  Bytes broken = patch;
  broken[0] ^= 0x01;
  EXPECT_FALSE(patch::ProvePatch(old_image, new_image, broken, scratch.path()));
}

// Sparse changes inside one alignment are counted copies, two bytes each, and the tail
// after the last one a single block: no block per change.
TEST(GeneratorCommandsTest, ScatteredChangesCostTwoBytesEach) {
  const Bytes old_image = Noise(10000, 9);
  const Bytes new_image = EveryNthChanged(old_image, 40, 100);  // 100 changes
  const std::size_t changes = 100;
  const Bytes patch = MakeDeltaPatch(old_image, new_image);
  EXPECT_LE(patch.size(), 2 * changes + 17 + 4);
}

// Changed bytes that crowd together go out as one block of literals instead of a counted
// copy each.
TEST(GeneratorCommandsTest, CrowdedChangesBecomeOneLiteralBlock) {
  const Bytes old_image = Noise(10000, 10);
  const Bytes new_image = Join({Part(old_image, 0, 5000), Noise(60, 11), Part(old_image, 5060, 10000)});
  EXPECT_LE(MakeDeltaPatch(old_image, new_image).size(), 17u + 60u + 17u + 4u);
}

// Records whose keys moved one record on and whose values changed in two bytes each: no
// exact match is longer than a dozen bytes, yet following the moved records costs two
// counted copies per record where new bytes would cost sixteen.
TEST(GeneratorCommandsTest, FollowsTheOffsetThatChangesFewestBytes) {
  constexpr std::size_t kRecords = 400, kRecordSize = 16;
  const Bytes old_image = Noise(kRecords * kRecordSize, 14);
  Bytes new_image = Part(old_image, kRecordSize, old_image.size());
  for (std::size_t record = 0; record + 1 < kRecords; ++record) {
    new_image[record * kRecordSize + 10] ^= 0x5A;
    new_image[record * kRecordSize + 13] ^= 0xA5;
  }
  const Bytes patch = MakeDeltaPatch(old_image, new_image);
  EXPECT_LE(patch.size(), 2 * 2 * kRecords + 2 * 17 + 4);
  ScratchFolder scratch;
  EXPECT_TRUE(patch::ProvePatch(old_image, new_image, patch, scratch.path()));
}

// Whatever sorts the suffixes (libdivsufsort or our own), the order is the suffixes' order.
TEST(SuffixArrayTest, SortsSuffixes) {
  const Bytes text = Join({ToBytes("mississippi banana "), Noise(300, 12), ToBytes("banana")});
  const std::vector<std::int32_t> order = patch::SortSuffixes(text);
  ASSERT_EQ(order.size(), text.size());
  for (std::size_t i = 1; i < order.size(); ++i) {
    EXPECT_TRUE(std::lexicographical_compare(text.begin() + order[i - 1], text.end(),
                                             text.begin() + order[i], text.end()))
        << "at " << i;
  }
  const patch::SuffixArray suffixes(text);
  const Bytes pattern = ToBytes("bananas");
  const patch::SuffixArray::Match match = suffixes.Longest(pattern);
  EXPECT_EQ(match.length, 6u);
  EXPECT_EQ(Part(text, match.position, match.position + 6), ToBytes("banana"));
}

// The longest run against every start of a text of few letters (many long repeats), with
// patterns whose first two bytes the text never holds, one-byte patterns, and patterns that
// sort before or after every suffix. In a large text the buckets that start a search are
// finer than its first two bytes; the letters differ in the first bits of a byte as well.
class SuffixArrayRunTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SuffixArrayRunTest, FindsTheLongestRunForEveryPattern) {
  std::mt19937 engine(15);
  Bytes text(GetParam());
  const Bytes letters = ToBytes("ab\xE1");
  for (std::uint8_t& byte : text) byte = letters[engine() % letters.size()];
  text.back() = 'z';
  const patch::SuffixArray suffixes(text);
  // The longest start of the pattern that the text holds anywhere, found by the text's
  // own search: every shorter start occurs too, so the length can be bisected.
  const std::string_view text_view(reinterpret_cast<const char*>(text.data()), text.size());
  auto longest_by_hand = [&](const Bytes& pattern) {
    std::size_t found = 0;
    std::size_t missing = pattern.size() + 1;
    while (missing - found > 1) {
      const std::size_t length = (found + missing) / 2;
      const std::string_view start(reinterpret_cast<const char*>(pattern.data()), length);
      (text_view.find(start) != std::string_view::npos ? found : missing) = length;
    }
    return static_cast<std::uint32_t>(found);
  };
  std::vector<Bytes> patterns = {ToBytes("a"), ToBytes("z"), ToBytes("zz"), ToBytes("az"),
                                 ToBytes("ad"), ToBytes("d"), ToBytes("`"), ToBytes("{{"),
                                 ToBytes("cz"), ToBytes("ccccccccccccccccccccccc"),
                                 ToBytes("\xE1\xE1\xE1\xE1\xE1\xE1\xE1\xE1\xE1\xE1\xE1\xE1\xE1\xE1\xE1\xE1\xE1")};
  for (int i = 0; i < 200; ++i) {
    const std::size_t from = engine() % text.size();
    Bytes pattern = Part(text, from, std::min(text.size(), from + 1 + engine() % 40));
    pattern.push_back(i % 5 == 0 ? static_cast<std::uint8_t>('a' + engine() % 4) : letters[engine() % letters.size()]);
    patterns.push_back(pattern);
  }
  for (const Bytes& pattern : patterns) {
    const patch::SuffixArray::Match match = suffixes.Longest(pattern);
    const std::string shown(pattern.begin(), pattern.end());
    ASSERT_EQ(match.length, longest_by_hand(pattern)) << shown;
    EXPECT_EQ(Part(text, match.position, match.position + match.length), Part(pattern, 0, match.length))
        << shown;
  }
}

INSTANTIATE_TEST_SUITE_P(TextSizes, SuffixArrayRunTest, ::testing::Values(2000, 300000),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param); });

}  // namespace
}  // namespace qz::test
