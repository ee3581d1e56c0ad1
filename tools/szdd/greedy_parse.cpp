/*
 * Cuts the data after the blanks into items from left to right, taking each position's longest
 * match, else a literal.
 */
#include "lzss_parse.h"
#include "match_finder.h"

namespace qz::szdd {

std::vector<Item> GreedyParse(const std::vector<std::uint8_t>& sequence,
                              std::size_t first_position) {
  MatchFinder finder(sequence, first_position);
  std::vector<Item> items;
  std::size_t position = first_position;
  while (position < sequence.size()) {
    const MatchFinder::Match match = finder.LongestAt(position);
    // A length of 0 means no match reaches kMinMatch, so one literal byte is emitted and the parse
    // moves on by one.
    if (match.length == 0) {
      items.push_back({static_cast<std::uint32_t>(position), 1});
      ++position;
      continue;
    }
    items.push_back({match.source, static_cast<std::uint8_t>(match.length)});
    // LongestAt already inserted the match's first position; the rest are covered without a search
    // but must still enter the trees so that later searches can find them.
    for (std::size_t i = 1; i < match.length; ++i) finder.Skip(position + i);
    position += match.length;
  }
  return items;
}

}  // namespace qz::szdd
