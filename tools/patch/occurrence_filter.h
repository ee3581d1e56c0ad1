// A quick "nowhere" for runs of the old image: whether a run of a few bytes may occur in a
// text, answered from one bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qz::patch {

class OccurrenceFilter {
 public:
  // Marks every run of `run_length` bytes of `text` (1 to 8).
  OccurrenceFilter(std::span<const std::uint8_t> text, std::size_t run_length);

  // False when the first `run_length` bytes of `bytes` occur nowhere in the text; true when
  // they may (a run that shares another's bit is reported too). A shorter `bytes` may
  // always occur.
  bool MayOccur(std::span<const std::uint8_t> bytes) const;

 private:
  // The bit of the run that `run` starts with (it holds at least run_length_ bytes).
  std::size_t BitOf(std::span<const std::uint8_t> run) const;

  std::size_t run_length_;
  std::uint64_t run_mask_;  // the run's bytes of eight read at once (little-endian)
  unsigned bits_;
  std::vector<std::uint64_t> words_;
};

}  // namespace qz::patch
