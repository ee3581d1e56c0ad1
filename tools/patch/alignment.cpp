// The scan keeps the current alignment (the offset between old and new of the last one)
// and looks, at each new position, for the longest exact match anywhere in the old image.
// It switches when that match is clearly better than what the current offset gives over
// the same bytes; the stretch between two switches is then split into the end of the
// previous alignment (extended forwards), new bytes, and the start of the next one
// (extended backwards).
#include "alignment.h"

#include <algorithm>

#include "suffix_array.h"

namespace qz::patch {

namespace {

// How many more bytes an exact match must cover than the current offset does over the
// same stretch before it starts a new alignment. A new alignment costs a 17-byte block
// record, a changed byte inside one about two bytes; on shared libraries 12 to 16 gives
// the smallest compressed patches (8 makes them 1% larger, 32 2%).
constexpr std::int64_t kSwitchMargin = 16;

struct Images {
  std::span<const std::uint8_t> old_image;
  std::span<const std::uint8_t> new_image;

  bool Agree(std::int64_t new_at, std::int64_t old_at) const {
    return old_at >= 0 && old_at < static_cast<std::int64_t>(old_image.size()) &&
           old_image[static_cast<std::size_t>(old_at)] == new_image[static_cast<std::size_t>(new_at)];
  }
};

// How far the alignment at (new_from, old_from) reaches forwards before `new_limit` while
// more than half of its bytes agree: the length where agreements minus disagreements peak.
std::int64_t ExtendForwards(const Images& images, std::int64_t new_from, std::int64_t old_from,
                            std::int64_t new_limit) {
  std::int64_t score = 0, best_score = 0, best_length = 0;
  const auto old_size = static_cast<std::int64_t>(images.old_image.size());
  for (std::int64_t i = 0; new_from + i < new_limit && old_from + i < old_size;) {
    if (images.Agree(new_from + i, old_from + i)) ++score;
    ++i;
    if (score * 2 - i > best_score * 2 - best_length) {
      best_score = score;
      best_length = i;
    }
  }
  return best_length;
}

// The same backwards from (new_to, old_to), not before `new_limit`.
std::int64_t ExtendBackwards(const Images& images, std::int64_t new_to, std::int64_t old_to,
                             std::int64_t new_limit) {
  std::int64_t score = 0, best_score = 0, best_length = 0;
  for (std::int64_t i = 1; new_to - i >= new_limit && old_to - i >= 0; ++i) {
    if (images.Agree(new_to - i, old_to - i)) ++score;
    if (score * 2 - i > best_score * 2 - best_length) {
      best_score = score;
      best_length = i;
    }
  }
  return best_length;
}

// Where two extensions overlap, the point between them where the forwards one should
// hand over to the backwards one so that the most bytes agree.
std::int64_t OverlapSplit(const Images& images, std::int64_t forward_new, std::int64_t forward_old,
                          std::int64_t backward_new, std::int64_t backward_old,
                          std::int64_t overlap) {
  std::int64_t score = 0, best_score = 0, split = 0;
  for (std::int64_t i = 0; i < overlap; ++i) {
    if (images.Agree(forward_new + i, forward_old + i)) ++score;
    if (images.Agree(backward_new + i, backward_old + i)) --score;
    if (score > best_score) {
      best_score = score;
      split = i + 1;
    }
  }
  return split;
}

}  // namespace

std::vector<Alignment> AlignImages(std::span<const std::uint8_t> old_image,
                                   std::span<const std::uint8_t> new_image) {
  const Images images{old_image, new_image};
  const SuffixArray suffixes(old_image);
  const auto new_size = static_cast<std::int64_t>(new_image.size());

  std::vector<Alignment> alignments;
  std::int64_t scan = 0, match_length = 0, match_position = 0;
  std::int64_t last_scan = 0, last_position = 0, last_offset = 0;
  while (scan < new_size) {
    // Look for the next place where an exact match beats the current offset.
    std::int64_t current_score = 0;
    std::int64_t scored_to = scan += match_length;
    for (; scan < new_size; ++scan) {
      const SuffixArray::Match match =
          suffixes.Longest(new_image.subspan(static_cast<std::size_t>(scan)));
      match_length = match.length;
      match_position = match.position;
      for (; scored_to < scan + match_length; ++scored_to) {
        if (images.Agree(scored_to, scored_to + last_offset)) ++current_score;
      }
      if ((match_length == current_score && match_length != 0) ||
          match_length > current_score + kSwitchMargin) {
        break;
      }
      if (images.Agree(scan, scan + last_offset)) --current_score;
    }
    if (match_length == current_score && scan != new_size) continue;

    // Close the previous alignment at its best forward reach; the next starts at the
    // match, extended backwards.
    std::int64_t forward = ExtendForwards(images, last_scan, last_position, scan);
    std::int64_t backward =
        scan < new_size ? ExtendBackwards(images, scan, match_position, last_scan) : 0;
    if (last_scan + forward > scan - backward) {
      const std::int64_t overlap = last_scan + forward - (scan - backward);
      const std::int64_t split =
          OverlapSplit(images, scan - backward, last_position + forward - overlap,
                       scan - backward, match_position - backward, overlap);
      forward += split - overlap;
      backward -= split;
    }
    alignments.push_back({static_cast<std::uint32_t>(last_scan),
                          static_cast<std::uint32_t>(last_position),
                          static_cast<std::uint32_t>(forward),
                          static_cast<std::uint32_t>((scan - backward) - (last_scan + forward))});
    last_scan = scan - backward;
    last_position = match_position - backward;
    last_offset = match_position - scan;
  }
  return alignments;
}

}  // namespace qz::patch
