// A greedy LZSS encoder with hash chains.
//
// The decoder's window holds 4096 bytes, all blanks at the start, and writes the first
// uncompressed byte at window position 4096 - 16. The encoder works on one flat sequence
// that mirrors this: 4096 blanks followed by the data, where the data byte at index i of
// the sequence lands at window position (i - 16) mod 4096. A match found at sequence
// index `source` is stored as that window position; as the decoder copies one byte at a
// time, a match may reach into the blank area and may overlap the bytes it is producing.
#include "szdd_encoder.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace qz::szdd {

namespace {

constexpr std::array<std::uint8_t, 8> kMagic = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr std::uint8_t kModeA = 'A';

constexpr std::size_t kWindowSize = 4096;
constexpr std::size_t kWindowMask = kWindowSize - 1;
// The window position of the first byte written, counted in the flat sequence.
constexpr std::size_t kFirstWritePosition = kWindowSize - 16;
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 18;  // four bits of length, plus three
// One less than the window: the slot the decoder writes next is never read, whatever
// order a decoder reads and writes a slot within one step.
constexpr std::size_t kMaxDistance = kWindowSize - 1;
// How many earlier positions with the same hash are tried: enough for a good ratio on
// package files while keeping the encoder fast on repetitive data.
constexpr int kMaxChainSteps = 96;

constexpr unsigned kHashBits = 15;
constexpr std::int32_t kNoPosition = -1;

class MatchFinder {
 public:
  explicit MatchFinder(const std::vector<std::uint8_t>& sequence)
      : sequence_(sequence), heads_(std::size_t{1} << kHashBits, kNoPosition),
        previous_(kWindowSize, kNoPosition) {}

  // Records that a match may start at `position`.
  void Insert(std::size_t position) {
    if (position + kMinMatch > sequence_.size()) return;
    const unsigned hash = HashAt(position);
    previous_[position & kWindowMask] = heads_[hash];
    heads_[hash] = static_cast<std::int32_t>(position);
  }

  struct Match {
    std::size_t source = 0;
    std::size_t length = 0;
  };

  // The longest earlier match for the bytes at `position` (length 0 when none reaches
  // kMinMatch). Only positions within kMaxDistance are still in the chains' ring.
  Match Longest(std::size_t position) const {
    Match best;
    if (position + kMinMatch > sequence_.size()) return best;
    const std::size_t limit = std::min(kMaxMatch, sequence_.size() - position);
    std::int32_t candidate = heads_[HashAt(position)];
    for (int step = 0; step < kMaxChainSteps && candidate != kNoPosition; ++step) {
      const auto source = static_cast<std::size_t>(candidate);
      if (source >= position || position - source > kMaxDistance) break;
      std::size_t length = 0;
      while (length < limit && sequence_[source + length] == sequence_[position + length]) {
        ++length;
      }
      if (length > best.length) {
        best = {source, length};
        if (length == limit) break;
      }
      const std::int32_t next = previous_[source & kWindowMask];
      if (next >= candidate) break;  // the ring slot was reused: the chain ends here
      candidate = next;
    }
    if (best.length < kMinMatch) best.length = 0;
    return best;
  }

 private:
  unsigned HashAt(std::size_t position) const {
    const std::uint32_t key = sequence_[position] | (sequence_[position + 1] << 8) |
                              (sequence_[position + 2] << 16);
    return (key * 2654435761u) >> (32 - kHashBits);
  }

  const std::vector<std::uint8_t>& sequence_;
  std::vector<std::int32_t> heads_;
  std::vector<std::int32_t> previous_;
};

// Collects items in groups of eight behind their control byte (bit 1: a literal byte,
// bit 0: a two-byte match; the least significant bit comes first).
class ItemWriter {
 public:
  explicit ItemWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void Literal(std::uint8_t byte) {
    StartItem(true);
    out_.push_back(byte);
  }

  void Match(std::size_t window_position, std::size_t length) {
    StartItem(false);
    out_.push_back(static_cast<std::uint8_t>(window_position & 0xFF));
    out_.push_back(static_cast<std::uint8_t>(((window_position >> 4) & 0xF0) |
                                             (length - kMinMatch)));
  }

 private:
  void StartItem(bool literal) {
    if (items_in_group_ == 8) {
      control_index_ = out_.size();
      out_.push_back(0);
      items_in_group_ = 0;
    }
    if (literal) out_[control_index_] |= static_cast<std::uint8_t>(1u << items_in_group_);
    ++items_in_group_;
  }

  std::vector<std::uint8_t>& out_;
  std::size_t control_index_ = 0;
  int items_in_group_ = 8;
};

// Magic, mode, the name's missing character and the uncompressed length.
std::array<std::uint8_t, 14> Header(char missing_char, std::size_t length) {
  std::array<std::uint8_t, 14> header{};
  std::copy(kMagic.begin(), kMagic.end(), header.begin());
  header[8] = kModeA;
  header[9] = static_cast<std::uint8_t>(missing_char);
  const auto length32 = static_cast<std::uint32_t>(length);
  for (int i = 0; i < 4; ++i) header[10 + i] = static_cast<std::uint8_t>(length32 >> (8 * i));
  return header;
}

}  // namespace

std::vector<std::uint8_t> EncodeSzdd(std::span<const std::uint8_t> data, char missing_char) {
  const std::array<std::uint8_t, 14> header = Header(missing_char, data.size());
  std::vector<std::uint8_t> out(header.begin(), header.end());
  out.reserve(header.size() + data.size() + data.size() / 8 + 16);

  std::vector<std::uint8_t> sequence(kWindowSize + data.size(), ' ');
  std::copy(data.begin(), data.end(), sequence.begin() + kWindowSize);

  MatchFinder finder(sequence);
  // The blank area can be matched from the first byte on; its last positions are the
  // most recent, so they are the ones the chains keep.
  for (std::size_t position = 0; position < kWindowSize; ++position) finder.Insert(position);

  ItemWriter items(out);
  std::size_t position = kWindowSize;
  while (position < sequence.size()) {
    const MatchFinder::Match match = finder.Longest(position);
    if (match.length == 0) {
      items.Literal(sequence[position]);
      finder.Insert(position);
      ++position;
      continue;
    }
    items.Match((match.source + kFirstWritePosition) & kWindowMask, match.length);
    for (std::size_t i = 0; i < match.length; ++i) finder.Insert(position + i);
    position += match.length;
  }
  return out;
}

}  // namespace qz::szdd
