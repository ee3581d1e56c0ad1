// The SZDD encoder's files read back: by the LZ expansion library on both backends (under
// Wine the system's own), and natively also by libmspack. Both parses are held to every
// input, and the optimal parse is never larger than the greedy one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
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

// 18 bytes, then 300 pieces that share only their first three bytes with them (a searcher
// that gives up after a few hundred candidates of the same start never reaches the
// first), then the 18 bytes again.
Bytes LongestMatchBehindShorterOnes() {
  const Bytes whole = Concat(ToBytes("MZ\x90"), RandomBytes(15, 8));
  Bytes data = whole;
  const Bytes filler = RandomBytes(300 * 5, 9);
  for (std::size_t i = 0; i < 300; ++i) {
    data.insert(data.end(), whole.begin(), whole.begin() + 3);
    data.insert(data.end(), filler.begin() + static_cast<std::ptrdiff_t>(5 * i),
                filler.begin() + static_cast<std::ptrdiff_t>(5 * i + 5));
  }
  return Concat(data, whole);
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
      // Matches that overlap their own output, over and over.
      {"ShortPeriodRepeats", Repeat("abcdefg", 3000)},
      // The window starts full of blanks, so leading blanks are matches from the start,
      // and a blank run longer than the window keeps reading slots about to be rewritten.
      {"LeadingBlanks", ToBytes("                  x  y")},
      {"BlanksPastTheWindow", Bytes(9000, ' ')},
      {"BlanksAfterData", Concat(RandomBytes(100, 7), Bytes(40, ' '))},
      // The farthest match the window allows (4096 back: the slot the decoder writes next,
      // which it reads first) and one just past it.
      {"MatchAtTheWindowsReach", RepeatedAt(4096, 18, 2)},
      {"MatchJustOutOfReach", RepeatedAt(4097, 18, 3)},
      // A whole match behind many that share only its first bytes.
      {"LongestMatchBehindManyShorterOnes", LongestMatchBehindShorterOnes()},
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

// The fewest bytes any SZDD file of `data` can have, from the format alone: the longest
// match of every position is found among all earlier positions that start with the same
// three bytes, at every distance the window offers (1 to 4096, the blanks before the data
// included, a match may run into its own output), and the cheapest way to the end (a
// literal 9 bits, a match 17) by a backward pass.
std::size_t ShortestSzddSize(const Bytes& data) {
  constexpr std::size_t kWindow = 4096;
  Bytes flat(kWindow, ' ');
  flat.insert(flat.end(), data.begin(), data.end());
  const auto key = [&flat](std::size_t at) { return flat[at] | flat[at + 1] << 8 | flat[at + 2] << 16; };
  std::map<int, std::vector<std::size_t>> starts;  // the positions of each three bytes, in order
  std::vector<std::size_t> longest(data.size(), 0);
  for (std::size_t at = 0; at + 3 <= flat.size(); ++at) {
    std::vector<std::size_t>& same = starts[key(at)];
    if (at >= kWindow) {
      const std::size_t limit = std::min<std::size_t>(18, flat.size() - at);
      std::size_t& best = longest[at - kWindow];
      for (auto from = same.rbegin(); from != same.rend() && at - *from <= kWindow && best < limit; ++from) {
        std::size_t length = 0;
        while (length < limit && flat[*from + length] == flat[at + length]) ++length;
        best = std::max(best, length);
      }
    }
    same.push_back(at);
  }
  std::vector<std::uint64_t> bits(data.size() + 1, 0);
  for (std::size_t i = data.size(); i-- > 0;) {
    bits[i] = bits[i + 1] + 9;
    for (std::size_t length = 3; length <= longest[i]; ++length) bits[i] = std::min(bits[i], bits[i + length] + 17);
  }
  return 14 + static_cast<std::size_t>((bits[0] + 7) / 8);
}

INSTANTIATE_TEST_SUITE_P(Inputs, SzddEncoderTest, ::testing::ValuesIn(Inputs()),
                         [](const auto& info) { return info.param.name; });

// Every match the window offers counts: the optimal parse gives the shortest file.
TEST(SzddOptimalParse, GivesTheShortestFile) {
  for (const Input& input : Inputs()) {
    EXPECT_EQ(EncodeSzdd(input.data).size(), ShortestSzddSize(input.data)) << input.name;
  }
}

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
