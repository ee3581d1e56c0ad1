// The optimal parse: the longest match at every position (forward), then the cheapest way
// from every position to the end (backward), then the items along the cheapest way.
#include <algorithm>

#include "lzss_parse.h"
#include "match_finder.h"

namespace qz::szdd {

std::vector<Item> OptimalParse(const std::vector<std::uint8_t>& sequence,
                               std::size_t first_position) {
  const std::size_t count = sequence.size() - first_position;
  std::vector<MatchFinder::Match> longest(count);
  MatchFinder finder(sequence, first_position);
  for (std::size_t i = 0; i < count; ++i) longest[i] = finder.LongestAt(first_position + i);

  // bits[i]: the fewest bits that encode the data from i to the end; step[i]: the length
  // of the first item on that way (1 for a literal).
  std::vector<std::uint64_t> bits(count + 1, 0);
  std::vector<std::uint8_t> step(count, 1);
  for (std::size_t i = count; i-- > 0;) {
    std::uint64_t best = bits[i + 1] + kLiteralBits;
    std::uint8_t best_step = 1;
    // Longer first, so that among equal costs the parse takes fewer items.
    for (std::size_t length = longest[i].length; length >= kMinMatch; --length) {
      const std::uint64_t cost = bits[i + length] + kMatchBits;
      if (cost < best) {
        best = cost;
        best_step = static_cast<std::uint8_t>(length);
      }
    }
    bits[i] = best;
    step[i] = best_step;
  }

  std::vector<Item> items;
  items.reserve(count / 2);
  for (std::size_t i = 0; i < count; i += step[i]) {
    if (step[i] == 1) {
      items.push_back({static_cast<std::uint32_t>(first_position + i), 1});
    } else {
      items.push_back({longest[i].source, step[i]});
    }
  }
  return items;
}

}  // namespace qz::szdd
