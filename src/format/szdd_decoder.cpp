// The SZDD decoder's inner loop. Whole groups are decoded without bounds checks while the
// input holds a full group and the output area has room for eight longest matches; near
// either end each item is checked on its own.
#include "format/szdd_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qz {

namespace {

constexpr std::size_t kWindowSize = kSzddWindowSize;
constexpr std::size_t kWindowMask = kWindowSize - 1;
constexpr std::size_t kFirstWritePosition = kSzddFirstWritePosition;
constexpr std::size_t kMinMatch = kSzddMinMatch;
constexpr std::size_t kMaxMatch = kSzddMaxMatch;
constexpr std::size_t kItemsPerGroup = kSzddItemsPerGroup;
constexpr std::size_t kMaxGroupInput = 1 + 2 * kItemsPerGroup;
constexpr std::size_t kMaxGroupOutput = kMaxMatch * kItemsPerGroup;
constexpr unsigned kGroupMarker = 0x100;

// Room for decoded bytes between two takes: large enough that moving the history back is
// rare, small enough to stay in the cache.
constexpr std::size_t kOutputArea = 64 * 1024;
// A match is copied in blocks of 16 bytes, so up to 32 bytes past its end are written.
constexpr std::size_t kCopySlack = 32;

// Copies a match of `length` bytes that starts `distance` bytes back, byte for byte in
// effect: a match shorter than its distance repeats the bytes it has just produced.
inline void CopyMatch(std::uint8_t* out, std::size_t distance, std::size_t length) {
  const std::uint8_t* from = out - distance;
  if (distance >= kMaxMatch) {
    std::memcpy(out, from, 16);
    std::memcpy(out + 16, from + 16, 16);
  } else if (distance >= 8) {
    for (std::size_t i = 0; i < length; i += 8) std::memcpy(out + i, from + i, 8);
  } else if (distance == 1) {
    std::memset(out, *from, length);
  } else {
    for (std::size_t i = 0; i < length; ++i) out[i] = from[i];
  }
}

}  // namespace

SzddDecoder::SzddDecoder()
    : buffer_(kWindowSize + kOutputArea + kCopySlack, kSzddWindowFill),
      write_(kWindowSize),
      taken_(kWindowSize),
      origin_((kFirstWritePosition - kWindowSize) & kWindowMask) {}

void SzddDecoder::DropOldHistory() {
  const std::size_t shift = write_ - kWindowSize;
  if (shift == 0) return;
  std::memmove(buffer_.data(), buffer_.data() + shift, kWindowSize);
  origin_ = (origin_ + shift) & kWindowMask;
  write_ = kWindowSize;
  taken_ = kWindowSize;
}

std::size_t SzddDecoder::Decode(std::span<const std::uint8_t> input, bool input_ends) {
  if (finished_) return 0;
  if (taken_ == write_) DropOldHistory();

  const std::uint8_t* in = input.data();
  const std::uint8_t* const in_end = in + input.size();
  std::uint8_t* const base = buffer_.data();
  std::uint8_t* out = base + write_;
  std::uint8_t* const out_end = base + kWindowSize + kOutputArea;
  const std::size_t origin = origin_;
  unsigned control = control_;

  // Decodes the match item at `in`: its window position, turned into a distance back from
  // `out` (a distance of 0 is the slot about to be written, which still holds the byte
  // written a whole window earlier).
  auto decode_match = [&] {
    const std::size_t position = in[0] | (static_cast<std::size_t>(in[1] & 0xF0) << 4);
    const std::size_t length = (in[1] & 0x0F) + kMinMatch;
    in += 2;
    const std::size_t here = (origin + static_cast<std::size_t>(out - base)) & kWindowMask;
    std::size_t distance = (here - position) & kWindowMask;
    if (distance == 0) distance = kWindowSize;
    CopyMatch(out, distance, length);
    out += length;
  };

  for (;;) {
    if (control == 1) {
      if (in_end - in >= static_cast<std::ptrdiff_t>(kMaxGroupInput) &&
          out_end - out >= static_cast<std::ptrdiff_t>(kMaxGroupOutput)) {
        control = *in++ | kGroupMarker;
        do {
          if (control & 1) {
            *out++ = *in++;
          } else {
            decode_match();
          }
          control >>= 1;
        } while (control != 1);
        continue;
      }
      if (in == in_end) {
        finished_ = input_ends;
        break;
      }
      control = *in++ | kGroupMarker;
    }
    if (out_end - out < static_cast<std::ptrdiff_t>(kMaxMatch)) break;
    const std::ptrdiff_t needed = (control & 1) ? 1 : 2;
    if (in_end - in < needed) {
      finished_ = input_ends;
      break;
    }
    if (control & 1) {
      *out++ = *in++;
    } else {
      decode_match();
    }
    control >>= 1;
  }

  control_ = control;
  write_ = static_cast<std::size_t>(out - base);
  return static_cast<std::size_t>(in - input.data());
}

std::span<const std::uint8_t> SzddDecoder::Available() const {
  return {buffer_.data() + taken_, write_ - taken_};
}

void SzddDecoder::Take(std::size_t count) { taken_ += std::min(count, write_ - taken_); }

}  // namespace qz
