// Parsing a flat sequence (lzss_window.h) into the items of SZDD data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lzss_window.h"

namespace qz::szdd {

// Greedy: at each position the longest match, else a literal.
std::vector<Item> GreedyParse(const std::vector<std::uint8_t>& sequence, std::size_t first_position);

// Optimal for the format's fixed costs: the fewest bits over every way to cut the data
// into literals and matches of 3 to 18 bytes that the window offers (match_finder.h finds
// the longest of every position exactly). Since a match costs the same whatever its
// length and distance, a match of any length up to a position's longest is available from
// the same source, so the longest match of each position is all the parse needs to know.
std::vector<Item> OptimalParse(const std::vector<std::uint8_t>& sequence,
                               std::size_t first_position);

}  // namespace qz::szdd
