#include "match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qz::szdd {

namespace {

constexpr unsigned kHashBits = 16;
constexpr std::int32_t kNoPosition = -1;
// How many earlier positions with the same hash are tried (on program files, 256 gains
// 0.4% of size for twice the time). Matches are at most 18 bytes,
// so a search usually ends early on a full-length match; the limit only bounds the
// searches that find none.
constexpr int kMaxChainSteps = 64;

// How many of the first `limit` bytes at `a` and `b` agree, eight at a time: the lowest
// differing bit of two little-endian words is in their first differing byte.
static_assert(std::endian::native == std::endian::little);
std::size_t CommonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
  std::size_t length = 0;
  while (length + 8 <= limit) {
    std::uint64_t x, y;
    std::memcpy(&x, a + length, 8);
    std::memcpy(&y, b + length, 8);
    if (x != y) return length + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
    length += 8;
  }
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

}  // namespace

MatchFinder::MatchFinder(const std::vector<std::uint8_t>& sequence, std::size_t first_position)
    : sequence_(sequence),
      heads_(std::size_t{1} << kHashBits, kNoPosition),
      previous_(kWindowSize, kNoPosition) {
  // Only the last window of blanks can be reached; those are the ones the ring keeps.
  const std::size_t from = first_position > kWindowSize ? first_position - kWindowSize : 0;
  for (std::size_t position = from; position < first_position; ++position) Insert(position);
}

std::uint32_t MatchFinder::HashAt(std::size_t position) const {
  const std::uint32_t key = sequence_[position] | (sequence_[position + 1] << 8) |
                            (sequence_[position + 2] << 16);
  return (key * 2654435761u) >> (32 - kHashBits);
}

void MatchFinder::Insert(std::size_t position) {
  if (position + kMinMatch > sequence_.size()) return;
  const std::uint32_t hash = HashAt(position);
  previous_[position & kWindowMask] = heads_[hash];
  heads_[hash] = static_cast<std::int32_t>(position);
}

MatchFinder::Match MatchFinder::LongestAt(std::size_t position) {
  Match best;
  if (position + kMinMatch > sequence_.size()) return best;
  const std::uint8_t* const here = sequence_.data() + position;
  const std::size_t limit = std::min(kMaxMatch, sequence_.size() - position);
  // Inside a long repeat the match one position on from the last full-length one is
  // usually full-length again, and then nothing can beat it: no chain walk is needed.
  if (last_.length == kMaxMatch && last_position_ + 1 == position) {
    const std::size_t length = CommonLength(sequence_.data() + last_.source + 1, here, limit);
    if (length == limit) best = {last_.source + 1, static_cast<std::uint32_t>(length)};
  }
  std::int32_t candidate = heads_[HashAt(position)];
  if (best.length == limit) candidate = kNoPosition;
  for (int step = 0; step < kMaxChainSteps && candidate != kNoPosition; ++step) {
    const auto source = static_cast<std::size_t>(candidate);
    if (position - source > kMaxDistance) break;
    const std::uint8_t* const there = sequence_.data() + source;
    // A candidate can only win if it agrees one byte past the best so far.
    if (there[best.length] == here[best.length] || best.length == 0) {
      const std::size_t length = CommonLength(there, here, limit);
      if (length > best.length) {
        best = {static_cast<std::uint32_t>(source), static_cast<std::uint32_t>(length)};
        if (length == limit) break;
      }
    }
    const std::int32_t next = previous_[source & kWindowMask];
    if (next >= candidate) break;  // the ring slot was reused: the chain ends here
    candidate = next;
  }
  Insert(position);
  if (best.length < kMinMatch) best.length = 0;
  last_ = best;
  last_position_ = position;
  return best;
}

}  // namespace qz::szdd
