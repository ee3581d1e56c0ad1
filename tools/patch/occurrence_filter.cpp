// One bit per hashed run (a Bloom filter with one hash), about two bits per run of the text:
// setting them is one cache miss per byte of the text, which a larger, sparser filter pays
// dearer than the searches it saves.
#include "occurrence_filter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qz::patch {

namespace {

constexpr int kExtraBits = 1;  // 2^1 bits per run of the text
constexpr int kFewestBits = 12;
constexpr int kMostBits = 28;
// A run's bytes are the low bytes of the word read at its start.
static_assert(std::endian::native == std::endian::little);

}  // namespace

OccurrenceFilter::OccurrenceFilter(std::span<const std::uint8_t> text, std::size_t run_length)
    : run_length_(run_length),
      run_mask_(run_length >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * run_length)) - 1),
      bits_(static_cast<unsigned>(std::clamp(static_cast<int>(std::bit_width(text.size())) + kExtraBits,
                                             kFewestBits, kMostBits))),
      words_((std::size_t{1} << bits_) / 64) {
  for (std::size_t at = 0; at + run_length_ <= text.size(); ++at) {
    const std::size_t bit = BitOf(text.subspan(at));
    words_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
}

bool OccurrenceFilter::MayOccur(std::span<const std::uint8_t> bytes) const {
  if (bytes.size() < run_length_) return true;
  const std::size_t bit = BitOf(bytes);
  return (words_[bit / 64] >> (bit % 64) & 1) != 0;
}

std::size_t OccurrenceFilter::BitOf(std::span<const std::uint8_t> run) const {
  std::uint64_t key = 0;
  if (run.size() >= sizeof key) {
    std::memcpy(&key, run.data(), sizeof key);
    key &= run_mask_;
  } else {
    std::memcpy(&key, run.data(), run_length_);
  }
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - bits_));
}

}  // namespace qz::patch
