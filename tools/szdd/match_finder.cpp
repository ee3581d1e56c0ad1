#include "match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qz::szdd {

namespace {

constexpr unsigned kHashBits = 16;
constexpr std::int32_t kNoPosition = -1;
// The ring of children holds every position a search can reach (a window back) and the
// one being inserted.
constexpr std::size_t kRingSize = 2 * kWindowSize;
constexpr std::size_t kRingMask = kRingSize - 1;
static_assert(kRingSize > kMaxDistance);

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
      roots_(std::size_t{1} << kHashBits, kNoPosition),
      children_(2 * kRingSize, kNoPosition) {
  // Only the last window of blanks can be reached.
  const std::size_t from = first_position > kWindowSize ? first_position - kWindowSize : 0;
  for (std::size_t position = from; position < first_position; ++position) Skip(position);
}

std::uint32_t MatchFinder::HashAt(std::size_t position) const {
  const std::uint32_t key = sequence_[position] | (sequence_[position + 1] << 8) |
                            (sequence_[position + 2] << 16);
  return (key * 2654435761u) >> (32 - kHashBits);
}

MatchFinder::Match MatchFinder::SearchNearTheEnd(std::size_t position) const {
  Match best;
  const std::size_t limit = sequence_.size() - position;
  const std::size_t from = position > kMaxDistance ? position - kMaxDistance : 0;
  for (std::size_t source = from; source < position && best.length < limit; ++source) {
    const std::size_t length = CommonLength(sequence_.data() + source, sequence_.data() + position, limit);
    if (length > best.length) best = {static_cast<std::uint32_t>(source), static_cast<std::uint32_t>(length)};
  }
  if (best.length < kMinMatch) best.length = 0;
  return best;
}

MatchFinder::Match MatchFinder::SearchAndInsert(std::size_t position) {
  if (sequence_.size() - position < kMaxMatch) return SearchNearTheEnd(position);
  const std::uint8_t* const here = sequence_.data() + position;
  std::int32_t* const node = &children_[2 * (position & kRingMask)];
  // Where the walk hangs the next position ordered before the new one, and after it, and
  // how many bytes the new one shares with every position on each side so far.
  std::int32_t* before = &node[0];
  std::int32_t* after = &node[1];
  std::size_t before_length = 0;
  std::size_t after_length = 0;

  std::int32_t& root = roots_[HashAt(position)];
  std::int32_t candidate = root;
  root = static_cast<std::int32_t>(position);
  Match best;
  while (candidate != kNoPosition && position - static_cast<std::size_t>(candidate) <= kMaxDistance) {
    const std::uint8_t* const there = sequence_.data() + candidate;
    std::int32_t* const pair = &children_[2 * (static_cast<std::size_t>(candidate) & kRingMask)];
    // Every position between the two sides shares at least the shorter of their lengths.
    std::size_t length = std::min(before_length, after_length);
    length += CommonLength(there + length, here + length, kMaxMatch - length);
    if (length > best.length) {
      best = {static_cast<std::uint32_t>(candidate), static_cast<std::uint32_t>(length)};
      if (length == kMaxMatch) {
        // The new position takes this one's place, and its children.
        *before = pair[0];
        *after = pair[1];
        if (best.length < kMinMatch) best.length = 0;
        return best;
      }
    }
    if (there[length] < here[length]) {
      *before = candidate;
      before = &pair[1];
      candidate = pair[1];
      before_length = length;
    } else {
      *after = candidate;
      after = &pair[0];
      candidate = pair[0];
      after_length = length;
    }
  }
  *before = kNoPosition;
  *after = kNoPosition;
  if (best.length < kMinMatch) best.length = 0;
  return best;
}

}  // namespace qz::szdd
