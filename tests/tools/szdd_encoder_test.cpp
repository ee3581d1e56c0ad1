// The SZDD encoder's files read back: by the LZ expansion library on both backends (under
// Wine the system's own), and natively also by libmspack. Both parses are held to every
// input, and the optimal parse is never larger than the greedy one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lz_fixtures.h"
#include "platform/lz.h"
#include "reference_decoders.h"
#include "scratch_folder.h"
#include "szdd_encoder.h"

namespace qz::test {
namespace {

using szdd::EncodeSzdd;
using szdd::Parse;

struct Input {
  std::string name;
  Bytes data;
};

void PrintTo(const Input& input, std::ostream* out) { *out << input.name; }

Bytes Concat(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The whole file read through the platform's LZ expansion library.
Bytes ExpandWithPlatformLz(const std::string& path) {
  const int handle = platform::LzOpenRead(path);
  EXPECT_GT(handle, 0) << path;
  if (handle <= 0) return {};
  Bytes expanded;
  std::vector<std::uint8_t> buffer(32000);
  int count = 0;
  while ((count = platform::LzRead(handle, buffer.data(), static_cast<int>(buffer.size()))) > 0) {
    expanded.insert(expanded.end(), buffer.begin(), buffer.begin() + count);
  }
  EXPECT_EQ(count, 0) << "a read error";
  platform::LzClose(handle);
  return expanded;
}

// `block` twice, the copy starting `distance` bytes after the original.
Bytes RepeatedAt(std::size_t distance, std::size_t block_size, unsigned seed) {
  Bytes data = RandomBytes(distance, seed);
  data.insert(data.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(block_size));
  return data;
}

std::vector<Input> Inputs() {
  const std::string text =
      "It was the best of times, it was the worst of times, it was the age of wisdom, it "
      "was the age of foolishness, it was the epoch of belief, it was the epoch of "
      "incredulity, it was the season of Light, it was the season of Darkness. ";
  return {
      {"Empty", {}},
      {"OneByte", {'x'}},
      {"TwoBytes", {'x', 'y'}},
      {"RunOfOneByte", Bytes(1000, 'a')},
      // The window starts full of blanks, so leading blanks are matches from the start,
      // and a blank run longer than the window keeps reading slots about to be rewritten.
      {"LeadingBlanks", ToBytes("                  x  y")},
      {"BlanksPastTheWindow", Bytes(9000, ' ')},
      {"BlanksAfterData", Concat(RandomBytes(100, 7), Bytes(40, ' '))},
      // The farthest match the window allows (4095 back) and one just past it.
      {"MatchAtTheWindowsReach", RepeatedAt(4095, 18, 2)},
      {"MatchJustOutOfReach", RepeatedAt(4096, 18, 3)},
      {"ExactlyOneWindow", RandomBytes(4096, 4)},
      {"OneWindowAndOne", RandomBytes(4097, 5)},
      {"Random", RandomBytes(50000, 6)},
      {"Text", Repeat(text, 40)},
      {"ExecutableLike", ExecutableLike(256 * 1024)},
  };
}

class SzddEncoderTest : public ::testing::TestWithParam<Input> {
 protected:
  // The file expanded by the platform's LZ library.
  Bytes ExpandedByPlatform(const Bytes& compressed) {
    const std::string path = scratch_ / "sample.bi_";
    WriteBytes(path, compressed);
    return ExpandWithPlatformLz(path);
  }

  ScratchFolder scratch_;
};

TEST_P(SzddEncoderTest, BothParsesReadBackExactly) {
  const Bytes& data = GetParam().data;
  for (const Parse parse : {Parse::kOptimal, Parse::kGreedy}) {
    SCOPED_TRACE(parse == Parse::kOptimal ? "optimal parse" : "greedy parse");
    const Bytes compressed = EncodeSzdd(data, 'l', parse);
    EXPECT_EQ(ExpandedByPlatform(compressed), data);
    ExpectReferenceDecodersRead(compressed, data, 'l');
  }
}

TEST_P(SzddEncoderTest, OptimalParseIsNeverLargerThanGreedy) {
  const Bytes& data = GetParam().data;
  EXPECT_LE(EncodeSzdd(data, '_', Parse::kOptimal).size(),
            EncodeSzdd(data, '_', Parse::kGreedy).size());
}

INSTANTIATE_TEST_SUITE_P(Inputs, SzddEncoderTest, ::testing::ValuesIn(Inputs()),
                         [](const auto& info) { return info.param.name; });

// Where greedy matching takes a long match that spoils the next one, the optimal parse
// must do better, or it has quietly become greedy.
TEST(SzddOptimalParse, BeatsGreedyOnRealisticData) {
  const Bytes data = ExecutableLike(256 * 1024);
  EXPECT_LT(EncodeSzdd(data, '_', Parse::kOptimal).size(),
            EncodeSzdd(data, '_', Parse::kGreedy).size());
}

// The default is the optimal parse.
TEST(SzddOptimalParse, IsTheDefault) {
  const Bytes data = ExecutableLike(64 * 1024);
  EXPECT_EQ(EncodeSzdd(data), EncodeSzdd(data, '_', Parse::kOptimal));
}

}  // namespace
}  // namespace qz::test
