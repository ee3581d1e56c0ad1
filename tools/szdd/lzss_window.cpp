/*
 * Builds the flat sequence the parsers work on: one window of fill bytes, then the data.
 */
#include "lzss_window.h"

#include <algorithm>

namespace qz::szdd {

std::vector<std::uint8_t> FlatSequence(std::span<const std::uint8_t> data) {
  // Data byte k lands at index kWindowSize + k.
  std::vector<std::uint8_t> sequence(kWindowSize + data.size(), kSzddWindowFill);
  std::copy(data.begin(), data.end(), sequence.begin() + kWindowSize);
  return sequence;
}

}  // namespace qz::szdd
