// The sorted suffixes of the old image, and the longest run of it that a piece of the new
// image starts with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qz::patch {

class SuffixArray {
 public:
  // Sorts the suffixes of `text`, which must outlive the array.
  explicit SuffixArray(std::span<const std::uint8_t> text);

  struct Match {
    std::uint32_t position = 0;
    std::uint32_t length = 0;
  };

  // A longest run of the text that `pattern` starts with (length 0 when none).
  Match Longest(std::span<const std::uint8_t> pattern) const;

 private:
  std::span<const std::uint8_t> text_;
  std::vector<std::int32_t> suffixes_;
  // bucket_starts_[k]: the first sorted index whose suffix sorts at or after the bucket k
  // (the first bucket_bits_ bits of its first three bytes); one more entry closes the last
  // bucket. A search starts in its pattern's bucket: a step or two there instead of the
  // whole array's depth, each step two cache misses.
  unsigned bucket_bits_;
  std::vector<std::uint32_t> bucket_starts_;
};

// The suffixes' start positions in sorted order (exposed for tests of the sorting).
std::vector<std::int32_t> SortSuffixes(std::span<const std::uint8_t> text);

}  // namespace qz::patch
