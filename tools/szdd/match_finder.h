// The longest earlier match for each position of a flat sequence (lzss_window.h), within
// the window's reach, by hash chains over the first three bytes.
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

  // Every position before `first_position` (the blanks) is known to the chains at once.
  MatchFinder(const std::vector<std::uint8_t>& sequence, std::size_t first_position);

  // The longest match for the bytes at `position`; positions must be asked for in
  // increasing order, each at most once, and every position must be passed either here or
  // to Skip so that later searches can find it.
  Match LongestAt(std::size_t position);
  // Makes `position` findable without searching from it.
  void Skip(std::size_t position) { Insert(position); }

 private:
  void Insert(std::size_t position);
  std::uint32_t HashAt(std::size_t position) const;

  const std::vector<std::uint8_t>& sequence_;
  std::vector<std::int32_t> heads_;
  // The last search's position and result.
  std::size_t last_position_ = 0;
  Match last_;
  std::vector<std::int32_t> previous_;  // a ring of one window: older positions are out of reach
};

}  // namespace qz::szdd
