// The longest earlier match for each position of a flat sequence (lzss_window.h), within
// the window's reach: every match the decoder could copy, found exactly.
//
// The positions whose first three bytes hash alike form a binary search tree, ordered by
// the (up to 18) bytes that start at each position, with newer positions above older ones.
// Each position is searched for and inserted in one walk from the root: the new position
// becomes the root, and the walk splits the old tree into the positions ordered before it
// and after it. The longest match is the new position's neighbour in that order, so it
// lies on the walk; and as a walk meets only older positions the deeper it goes, it ends
// at the first position out of the window's reach. Positions whose bytes agree with the
// new one in all 18 are replaced by it: it is nearer and matches as long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lzss_window.h"

namespace qz::szdd {

class MatchFinder {
 public:
  struct Match {
    std::uint32_t source = 0;
    std::uint32_t length = 0;  // 0 when no match reaches kMinMatch
  };

  // Every position before `first_position` (the blanks) is known to the trees at once.
  MatchFinder(const std::vector<std::uint8_t>& sequence, std::size_t first_position);

  // The longest match for the bytes at `position`; positions must be asked for in
  // increasing order, each at most once, and every position must be passed either here or
  // to Skip so that later searches can find it.
  Match LongestAt(std::size_t position) { return SearchAndInsert(position); }
  // Makes `position` findable; it costs what a search costs.
  void Skip(std::size_t position) { static_cast<void>(SearchAndInsert(position)); }

 private:
  Match SearchAndInsert(std::size_t position);
  // The last few positions, whose matches the end of the data cuts short, are searched
  // byte by byte over the whole window and kept out of the trees.
  Match SearchNearTheEnd(std::size_t position) const;
  std::uint32_t HashAt(std::size_t position) const;

  const std::vector<std::uint8_t>& sequence_;
  std::vector<std::int32_t> roots_;  // the newest position of each hash, the root of its tree
  // The two children of each position in reach, a ring indexed by position: positions
  // older than a window are never read again.
  std::vector<std::int32_t> children_;
};

}  // namespace qz::szdd
