// Sorting by libdivsufsort where the build has it (a tool dependency, natively); by prefix
// doubling otherwise, slower but with no library (the Windows build of the tools).
#include "suffix_array.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#if QZ_HAVE_DIVSUFSORT
#include <divsufsort.h>
#endif

namespace qz::patch {

namespace {

#if !QZ_HAVE_DIVSUFSORT
// Prefix doubling: suffixes sorted by their first k bytes, then by 2k, using the rank of
// the suffix k bytes on as the second key, until every rank is distinct.
std::vector<std::int32_t> SortByDoubling(std::span<const std::uint8_t> text) {
  const std::size_t n = text.size();
  std::vector<std::int32_t> order(n), rank(n), next_rank(n);
  std::iota(order.begin(), order.end(), 0);
  for (std::size_t i = 0; i < n; ++i) rank[i] = text[i];
  for (std::size_t k = 1;; k *= 2) {
    auto key = [&](std::int32_t i) {
      const std::size_t after = static_cast<std::size_t>(i) + k;
      return std::pair<std::int32_t, std::int32_t>(rank[i], after < n ? rank[after] : -1);
    };
    std::sort(order.begin(), order.end(),
              [&](std::int32_t a, std::int32_t b) { return key(a) < key(b); });
    next_rank[order[0]] = 0;
    for (std::size_t i = 1; i < n; ++i) {
      next_rank[order[i]] = next_rank[order[i - 1]] + (key(order[i - 1]) < key(order[i]) ? 1 : 0);
    }
    rank.swap(next_rank);
    if (n == 0 || static_cast<std::size_t>(rank[order[n - 1]]) == n - 1) break;
  }
  return order;
}
#endif

// About four suffixes a bucket: two bits fewer than the text's size needs for one each.
// Finer buckets cost more to count and hold than the steps they save.
constexpr int kExtraBucketBits = -2;

// The bucket of a suffix or pattern: the first `bits` bits of its first three bytes, a
// shorter one counting as if zeros followed it (it sorts just before the longer ones that
// start with its bytes, so the buckets keep the sorted order).
std::size_t BucketOf(std::span<const std::uint8_t> bytes, unsigned bits) {
  std::uint32_t key = std::uint32_t{bytes[0]} << 16;
  if (bytes.size() > 1) key |= std::uint32_t{bytes[1]} << 8;
  if (bytes.size() > 2) key |= bytes[2];
  return key >> (24 - bits);
}

// The bucket's bits for a text: at least the first two bytes, at most three.
unsigned BucketBitsFor(std::size_t text_size) {
  return std::clamp(static_cast<int>(std::bit_width(text_size)) + kExtraBucketBits, 16, 24);
}

std::uint32_t CommonLength(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const std::size_t limit = std::min(a.size(), b.size());
  std::size_t length = 0;
  while (length < limit && a[length] == b[length]) ++length;
  return static_cast<std::uint32_t>(length);
}

}  // namespace

std::vector<std::int32_t> SortSuffixes(std::span<const std::uint8_t> text) {
  if (text.empty()) return {};
#if QZ_HAVE_DIVSUFSORT
  std::vector<std::int32_t> suffixes(text.size());
  if (divsufsort(text.data(), suffixes.data(), static_cast<saidx_t>(text.size())) != 0) {
    throw std::bad_alloc();
  }
  return suffixes;
#else
  return SortByDoubling(text);
#endif
}

SuffixArray::SuffixArray(std::span<const std::uint8_t> text)
    : text_(text), suffixes_(SortSuffixes(text)), bucket_bits_(BucketBitsFor(text.size())),
      bucket_starts_((std::size_t{1} << bucket_bits_) + 1) {
  // Counted in the text's order: the same counts as in the sorted order, read in sequence.
  for (std::size_t at = 0; at < text_.size(); ++at) {
    ++bucket_starts_[BucketOf(text_.subspan(at), bucket_bits_) + 1];
  }
  for (std::size_t k = 1; k < bucket_starts_.size(); ++k) bucket_starts_[k] += bucket_starts_[k - 1];
}

SuffixArray::Match SuffixArray::Longest(std::span<const std::uint8_t> pattern) const {
  if (suffixes_.empty() || pattern.empty()) return {};
  // Narrow [low, high] to two neighbours around where the pattern sorts; the longest
  // common run is with one of them. The suffixes that share the pattern's bucket (its
  // first two bytes and more) fill it; when fewer than two do, the longest run is with the
  // bucket's own suffix or one next to it.
  const std::size_t bucket = BucketOf(pattern, bucket_bits_);
  std::size_t low = bucket_starts_[bucket];
  std::size_t high = bucket_starts_[bucket + 1];
  if (high - low >= 2) {
    high -= 1;
  } else {
    low = low > 0 ? low - 1 : 0;
    high = std::min(high, suffixes_.size() - 1);
  }
  while (high - low > 1) {
    const std::size_t middle = low + (high - low) / 2;
    const std::span<const std::uint8_t> suffix = text_.subspan(static_cast<std::size_t>(suffixes_[middle]));
    const std::size_t compared = std::min(suffix.size(), pattern.size());
    const int order = std::memcmp(suffix.data(), pattern.data(), compared);
    if (order < 0 || (order == 0 && suffix.size() < pattern.size())) {
      low = middle;
    } else {
      high = middle;
    }
  }
  Match best;
  for (const std::size_t index : {low, high}) {
    const auto position = static_cast<std::size_t>(suffixes_[index]);
    const std::uint32_t length = CommonLength(text_.subspan(position), pattern);
    if (length > best.length) best = {static_cast<std::uint32_t>(position), length};
  }
  return best;
}

}  // namespace qz::patch
