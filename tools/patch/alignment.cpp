// The cheapest way through the new image, byte by byte. At every byte the way is either
// aligned at some offset to the old image (the byte is an unchanged old byte, or a changed
// one that costs a counted copy) or a run of new bytes (each a literal), and moving onto an
// offset costs the block command that starts an alignment there. The offsets considered
// are the few that exact matches (suffix_array.h) have recently shown; for each of them,
// and for the literal run, the scan keeps the cheapest way that ends in it so far, so the
// way it picks at the end is the cheapest one over those offsets (a Viterbi search).
#include "alignment.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "suffix_array.h"

namespace qz::patch {

namespace {

// Costs in patch bytes, as the commands spend them: a changed byte inside an alignment is a
// short copy's opcode and its replacement byte, a new byte a literal, and starting an
// alignment (jumping the old position) a block record. Compressed, a block record costs
// less than its 17 bytes, but pricing it lower (13, 15) or higher (19) or weighing the
// three by their compressed sizes makes the shipped patches no smaller.
constexpr std::uint64_t kChangedByteCost = 2;
constexpr std::uint64_t kNewByteCost = 1;
constexpr std::uint64_t kAlignmentCost = 17;

// An exact match makes its offset a candidate once it is this long; shorter ones are too
// common by chance to be worth an alignment (on shared libraries 7 makes the shipped
// patches 0.1% larger, 5 0.03% smaller for a quarter more time).
constexpr std::uint32_t kShortestCandidateMatch = 6;
// How many offsets the scan follows at once: 16 makes patches 0.2% smaller than 8, and
// more hardly matter.
constexpr std::size_t kMostOffsets = 16;
// The exact matches looked for: at most this long (a longer one shows no other offset)...
constexpr std::size_t kLongestLookedFor = 128;
// ...and after one of length n, the next looked for n / kLookAgainDivisor bytes further on:
// inside a long match the next position's longest match is nearly always the same offset.
// Looking at every byte saves 0.02% for twice the time.
constexpr std::uint32_t kLookAgainDivisor = 8;

// How many bytes from `a` and `b` on agree, at most `limit`, eight at a time: the lowest
// differing bit of two little-endian words is in their first differing byte.
static_assert(std::endian::native == std::endian::little);
std::size_t CommonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
  std::size_t length = 0;
  while (length + 8 <= limit) {
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, a + length, 8);
    std::memcpy(&y, b + length, 8);
    if (x != y) return length + static_cast<std::size_t>(std::countr_zero(x ^ y) / 8);
    length += 8;
  }
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

constexpr std::uint64_t kNoWay = std::numeric_limits<std::uint64_t>::max() / 4;
constexpr std::int64_t kNewBytes = std::numeric_limits<std::int64_t>::min();

// The last leg of a way: from `start` on at `offset` (old position minus new position, or
// kNewBytes), after the way that `previous` names.
struct Leg {
  std::uint32_t start;
  std::uint32_t previous;
  std::int64_t offset;
};

// The cheapest way found so far that ends in a given offset, and its last leg.
struct Way {
  std::int64_t offset;
  std::uint64_t cost;
  std::uint32_t leg;
};

class Scan {
 public:
  Scan(std::span<const std::uint8_t> old_image, std::span<const std::uint8_t> new_image)
      : old_image_(old_image), new_image_(new_image), suffixes_(old_image) {
    legs_.push_back({0, 0, kNewBytes});
    new_bytes_ = {kNewBytes, 0, 0};
    // The patcher's old position starts at 0: the first alignment there needs no block.
    if (!old_image.empty()) {
      legs_.push_back({0, 0, 0});
      aligned_.push_back({0, 0, 1});
    }
  }

  void Run() {
    std::size_t at = 0;
    while (at < new_image_.size()) {
      LookForOffsets(at);
      const std::size_t held_to = HeldStretchEnd(at);
      if (held_to > at + 1) {
        Hold(at, held_to);
        at = held_to;
      } else {
        Step(at);
        ++at;
      }
    }
  }

  std::vector<Alignment> CheapestAlignments() const;

 private:
  // Adds the offset of the longest exact match at `at`, when there is one worth following.
  void LookForOffsets(std::size_t at) {
    if (at < look_again_at_) return;
    // Inside a run that the cheapest way copies unchanged, the longest match is that way's
    // own or one as long: the look waits for the first byte the way does not copy. Looking
    // inside the run as well, in its last 8 or 64 bytes, made the patches no smaller on the
    // corpus of libraries (the offsets found there crowd out others).
    if (const Way* held = HeldWay(); held != nullptr) {
      const std::size_t agreeing = AgreeingLength(*held, at, new_image_.size());
      if (agreeing > 0) {
        look_again_at_ = at + agreeing;
        return;
      }
    }
    const std::size_t length = std::min(kLongestLookedFor, new_image_.size() - at);
    const SuffixArray::Match match = suffixes_.Longest(new_image_.subspan(at, length));
    look_again_at_ = at + std::max<std::uint32_t>(1, match.length / kLookAgainDivisor);
    if (match.length < kShortestCandidateMatch) return;
    const std::int64_t offset = static_cast<std::int64_t>(match.position) - static_cast<std::int64_t>(at);
    if (std::any_of(aligned_.begin(), aligned_.end(), [&](const Way& way) { return way.offset == offset; })) {
      return;
    }
    if (aligned_.size() == kMostOffsets) {
      // The dearest way is the one least likely to be part of the cheapest.
      aligned_.erase(std::max_element(aligned_.begin(), aligned_.end(),
                                      [](const Way& a, const Way& b) { return a.cost < b.cost; }));
    }
    aligned_.push_back({offset, kNoWay, 0});
  }

  // Extends every way by the new byte at `at`.
  void Step(std::size_t at) {
    // One pass finds the cheapest way and, among the ways that must change this byte, the
    // one to leave for new bytes from; the second extends every way.
    const Way* cheapest = &new_bytes_;
    const Way* leaving = nullptr;
    std::array<bool, kMostOffsets> agrees{};
    for (std::size_t i = 0; i < aligned_.size(); ++i) {
      const Way& way = aligned_[i];
      if (way.cost < cheapest->cost) cheapest = &way;
      const std::int64_t old_at = static_cast<std::int64_t>(at) + way.offset;
      agrees[i] = old_at >= 0 && old_at < static_cast<std::int64_t>(old_image_.size()) &&
                  old_image_[static_cast<std::size_t>(old_at)] == new_image_[at];
      // Leaving an alignment for new bytes only pays at a byte that it would have to change.
      if (!agrees[i] && (leaving == nullptr || way.cost < leaving->cost)) leaving = &way;
    }
    const std::uint64_t switch_cost = cheapest->cost + kAlignmentCost;
    const std::uint32_t switch_from = cheapest->leg;
    const std::uint64_t leave_cost = leaving != nullptr ? leaving->cost : kNoWay;
    const std::uint32_t leave_from = leaving != nullptr ? leaving->leg : 0;

    for (std::size_t i = 0; i < aligned_.size(); ++i) {
      Way& way = aligned_[i];
      if (!agrees[i]) {
        const std::int64_t old_at = static_cast<std::int64_t>(at) + way.offset;
        // An alignment never reaches outside the old image.
        const bool inside = old_at >= 0 && old_at < static_cast<std::int64_t>(old_image_.size());
        way.cost = inside ? way.cost + kChangedByteCost : kNoWay;
      } else if (switch_cost < way.cost) {
        // Starting an alignment only pays at a byte that agrees.
        way.cost = switch_cost;
        way.leg = AddLeg(at, switch_from, way.offset);
      }
    }
    if (leave_cost < new_bytes_.cost) {
      new_bytes_.cost = leave_cost;
      new_bytes_.leg = AddLeg(at, leave_from, kNewBytes);
    }
    new_bytes_.cost += kNewByteCost;
  }

  // Where a stretch from `at` ends in which the cheapest ways stay the cheapest at the same
  // cost: new bytes cost more, and every way of that cost agrees with every byte, up to the
  // next look for offsets. `at` when there is no such stretch.
  //
  // Inside such a stretch the byte-by-byte scan does what Hold does at once. The cheapest
  // ways keep their cost, so every switch costs the same and starts from the same way (the
  // first of them); each other way then evolves on its own. New bytes are left out:
  // entering them from a dearer way inside the stretch can never beat leaving a cheapest
  // way where it first disagrees, which the scan does as soon as the stretch has ended.
  std::size_t HeldStretchEnd(std::size_t at) const {
    const Way* held = HeldWay();
    if (held == nullptr) return at;
    std::size_t end = at + AgreeingLength(*held, at, look_again_at_ - at);
    for (const Way& way : aligned_) {
      if (&way != held && way.cost == held->cost) end = at + AgreeingLength(way, at, end - at);
    }
    return end;
  }

  // The first of the cheapest ways, when new bytes cost more.
  const Way* HeldWay() const {
    const Way* cheapest = nullptr;
    for (const Way& way : aligned_) {
      if (cheapest == nullptr || way.cost < cheapest->cost) cheapest = &way;
    }
    if (cheapest == nullptr || cheapest->cost >= new_bytes_.cost) return nullptr;
    return cheapest;
  }

  // How many bytes from `at` on `way` agrees with, at most `limit`.
  std::size_t AgreeingLength(const Way& way, std::size_t at, std::size_t limit) const {
    const std::int64_t old_at = static_cast<std::int64_t>(at) + way.offset;
    if (old_at < 0 || old_at >= static_cast<std::int64_t>(old_image_.size())) return 0;
    const auto old_start = static_cast<std::size_t>(old_at);
    limit = std::min({limit, new_image_.size() - at, old_image_.size() - old_start});
    return CommonLength(old_image_.data() + old_start, new_image_.data() + at, limit);
  }

  // The scan over [from, to), where the cheapest ways agree throughout (HeldStretchEnd).
  void Hold(std::size_t from, std::size_t to) {
    const Way* cheapest = HeldWay();
    const std::uint64_t held_cost = cheapest->cost;
    const std::uint64_t switch_cost = held_cost + kAlignmentCost;
    const std::uint32_t switch_from = cheapest->leg;
    for (Way& way : aligned_) {
      if (way.cost != held_cost) HoldWay(way, from, to, switch_cost, switch_from);
    }
    new_bytes_.cost += to - from;
  }

  // One way over [from, to) while switching onto any offset costs `switch_cost`: a changed
  // byte adds its cost, an agreeing byte starts the way anew when switching is cheaper.
  // Only the last such start can still be part of the cheapest way, so only it becomes a leg.
  void HoldWay(Way& way, std::size_t from, std::size_t to, std::uint64_t switch_cost, std::uint32_t switch_from) {
    const std::int64_t old_from = static_cast<std::int64_t>(from) + way.offset;
    const bool inside = old_from >= 0 && old_from + static_cast<std::int64_t>(to - from) <=
                                             static_cast<std::int64_t>(old_image_.size());
    if (inside && way.cost >= switch_cost) {
      // A way as dear as a switch is started anew at every byte that agrees after one that
      // does not: its last start and cost follow from the stretch's end, read backwards.
      const auto agrees = [&](std::size_t at) {
        return old_image_[static_cast<std::size_t>(static_cast<std::int64_t>(at) + way.offset)] == new_image_[at];
      };
      std::size_t run_end = to;
      while (run_end > from && !agrees(run_end - 1)) --run_end;
      const std::uint64_t trailing_cost = (to - run_end) * kChangedByteCost;
      if (run_end == from) {
        way.cost += trailing_cost;
        return;
      }
      std::size_t run_start = run_end - 1;
      while (run_start > from && agrees(run_start - 1)) --run_start;
      if (run_start > from || way.cost > switch_cost) way.leg = AddLeg(run_start, switch_from, way.offset);
      way.cost = switch_cost + trailing_cost;
      return;
    }
    std::uint64_t cost = way.cost;
    std::size_t started_at = to;
    for (std::size_t at = from; at < to; ++at) {
      const std::int64_t old_at = static_cast<std::int64_t>(at) + way.offset;
      if (old_at < 0 || old_at >= static_cast<std::int64_t>(old_image_.size())) {
        cost = kNoWay;
      } else if (old_image_[static_cast<std::size_t>(old_at)] != new_image_[at]) {
        cost += kChangedByteCost;
      } else if (switch_cost < cost) {
        cost = switch_cost;
        started_at = at;
      }
    }
    if (started_at != to) way.leg = AddLeg(started_at, switch_from, way.offset);
    way.cost = cost;
  }

  std::uint32_t AddLeg(std::size_t start, std::uint32_t previous, std::int64_t offset) {
    legs_.push_back({static_cast<std::uint32_t>(start), previous, offset});
    return static_cast<std::uint32_t>(legs_.size() - 1);
  }

  std::span<const std::uint8_t> old_image_;
  std::span<const std::uint8_t> new_image_;
  SuffixArray suffixes_;
  std::size_t look_again_at_ = 0;
  std::vector<Leg> legs_;  // legs_[0] and legs_[1] are where the ways start
  Way new_bytes_;
  std::vector<Way> aligned_;
};

std::vector<Alignment> Scan::CheapestAlignments() const {
  const Way* cheapest = &new_bytes_;
  for (const Way& way : aligned_) {
    if (way.cost < cheapest->cost) cheapest = &way;
  }
  std::vector<Leg> legs;
  for (std::uint32_t leg = cheapest->leg;; leg = legs_[leg].previous) {
    legs.push_back(legs_[leg]);
    if (leg <= 1) break;
  }
  std::reverse(legs.begin(), legs.end());

  // The first alignment starts at the first byte; new bytes join the alignment before them.
  std::vector<Alignment> alignments{{0, 0, 0, 0}};
  for (std::size_t i = 0; i < legs.size(); ++i) {
    const std::uint32_t start = legs[i].start;
    const auto end = i + 1 < legs.size() ? legs[i + 1].start : static_cast<std::uint32_t>(new_image_.size());
    if (end == start) continue;
    if (legs[i].offset == kNewBytes) {
      alignments.back().extra_length += end - start;
    } else if (start == 0) {
      alignments.back() = {0, static_cast<std::uint32_t>(legs[i].offset), end, 0};
    } else {
      alignments.push_back({start, static_cast<std::uint32_t>(start + legs[i].offset), end - start, 0});
    }
  }
  return alignments;
}

}  // namespace

std::vector<Alignment> AlignImages(std::span<const std::uint8_t> old_image,
                                   std::span<const std::uint8_t> new_image) {
  Scan scan(old_image, new_image);
  scan.Run();
  return scan.CheapestAlignments();
}

}  // namespace qz::patch
