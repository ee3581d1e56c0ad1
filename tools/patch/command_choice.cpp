#include "command_choice.h"

#include <algorithm>
#include <limits>

#include "format/delta_patch_format.h"

namespace qz::patch {

namespace {

constexpr std::uint64_t kBlockBytes = 1 + kPatchBlockRecordSize;
// How many changed bytes back a literal block may reach. Beyond a few dozen a block
// always loses to cutting the alignment anew, so the limit costs nothing.
constexpr std::size_t kLongestLiteralGroup = 64;

// The bytes of a counted copy of `count` bytes with its replacement byte.
std::uint64_t CountedCopyBytes(std::uint32_t count) {
  if (count <= kPatchShortCopyMostCount) return 2;
  if (count <= 0xFF) return 3;
  if (count <= 0xFFFF) return 4;
  return 6;
}

// The bytes of the counted copy that copies a run of `count` unchanged bytes before a block.
std::uint64_t PendingCopyBytes(std::uint32_t count) { return count == 0 ? 0 : CountedCopyBytes(count - 1); }

// The writer's view while it walks the alignments: where the patcher's old position is,
// and how many unchanged old bytes from there are still to be copied.
class CommandStream {
 public:
  CommandStream(std::span<const std::uint8_t> old_image, PatchWriter& writer)
      : old_image_(old_image), writer_(writer) {}

  // Starts an alignment: the run left over from the previous one, then a block with the
  // new bytes after it that moves the old position to the alignment's start.
  void StartAlignment(std::uint32_t old_start, std::span<const std::uint8_t> extra) {
    CopyPending();
    if (!extra.empty() || old_position_ != old_start) CarryLiterals(extra, old_start);
  }

  // The old bytes up to `old_offset` are unchanged: they join the pending run.
  void KeepUpTo(std::uint32_t old_offset) { pending_length_ = old_offset - old_position_; }

  // The pending run, then one changed byte in place of the old byte after it.
  void Substitute(std::uint8_t replacement) {
    writer_.Copy(pending_length_, replacement);
    old_position_ += pending_length_ + 1;
    pending_length_ = 0;
  }

  // The pending run, then `literal` in place of as many old bytes.
  void Replace(std::span<const std::uint8_t> literal) {
    CopyPending();
    CarryLiterals(literal, old_position_ + static_cast<std::uint32_t>(literal.size()));
  }

  // The pending run and the new bytes at the very end.
  void Finish(std::span<const std::uint8_t> extra) {
    CopyPending();
    if (!extra.empty()) CarryLiterals(extra, old_position_);
  }

 private:
  // The pending run as a counted copy whose replacement is the run's own last byte.
  void CopyPending() {
    if (pending_length_ == 0) return;
    old_position_ += pending_length_;
    writer_.Copy(pending_length_ - 1, old_image_[old_position_ - 1]);
    pending_length_ = 0;
  }

  // A block that copies nothing (from offset 0, as good as any), writes `literal` and
  // sets the old position.
  void CarryLiterals(std::span<const std::uint8_t> literal, std::uint32_t next_old_position) {
    writer_.Block(0, 0, Bytes(literal.begin(), literal.end()), next_old_position);
    old_position_ = next_old_position;
  }

  std::span<const std::uint8_t> old_image_;
  PatchWriter& writer_;
  std::uint32_t old_position_ = 0;  // the patcher's, after the commands written so far
  std::uint32_t pending_length_ = 0;
};

// The offsets inside the alignment where the new byte differs from the old one.
std::vector<std::uint32_t> ChangedOffsets(std::span<const std::uint8_t> old_image,
                                          std::span<const std::uint8_t> new_image,
                                          const Alignment& alignment) {
  std::vector<std::uint32_t> changed;
  for (std::uint32_t i = 0; i < alignment.length; ++i) {
    if (old_image[alignment.old_start + i] != new_image[alignment.new_start + i]) changed.push_back(i);
  }
  return changed;
}

// How a run of changed bytes, first to last (indices into the changed offsets), is written:
// one changed byte as a counted copy's replacement, or a group of them with the bytes
// between as the literals of a block.
struct ChangeStep {
  std::size_t first = 0;
  std::size_t last = 0;
  bool as_literals = false;
};

// The steps that write all changed bytes of an alignment in the fewest bytes.
std::vector<ChangeStep> PlanChanges(const std::vector<std::uint32_t>& changed) {
  const std::size_t count = changed.size();
  // cost[i]: the fewest bytes that write the first i changed bytes and the unchanged
  // bytes before them; step[i]: the last step on that way.
  std::vector<std::uint64_t> cost(count + 1, std::numeric_limits<std::uint64_t>::max());
  std::vector<ChangeStep> step(count + 1);
  cost[0] = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t unchanged_before = changed[i] - (i == 0 ? 0 : changed[i - 1] + 1);
    cost[i + 1] = cost[i] + CountedCopyBytes(unchanged_before);
    step[i + 1] = {i, i, false};
    const std::size_t lowest = i + 1 > kLongestLiteralGroup ? i + 1 - kLongestLiteralGroup : 0;
    for (std::size_t h = i + 1; h-- > lowest;) {
      const std::uint32_t unchanged_before_group = changed[h] - (h == 0 ? 0 : changed[h - 1] + 1);
      const std::uint64_t group = cost[h] + PendingCopyBytes(unchanged_before_group) + kBlockBytes +
                                  (changed[i] - changed[h] + 1);
      if (group < cost[i + 1]) {
        cost[i + 1] = group;
        step[i + 1] = {h, i, true};
      }
    }
  }
  std::vector<ChangeStep> steps;
  for (std::size_t end = count; end > 0; end = step[end].first) steps.push_back(step[end]);
  std::reverse(steps.begin(), steps.end());
  return steps;
}

}  // namespace

void WriteCommands(std::span<const std::uint8_t> old_image, std::span<const std::uint8_t> new_image,
                   const std::vector<Alignment>& alignments, PatchWriter& writer) {
  CommandStream stream(old_image, writer);
  std::span<const std::uint8_t> extra;  // the new bytes after the previous alignment
  for (const Alignment& alignment : alignments) {
    stream.StartAlignment(alignment.old_start, extra);
    const std::vector<std::uint32_t> changed = ChangedOffsets(old_image, new_image, alignment);
    for (const ChangeStep& step : PlanChanges(changed)) {
      const std::uint32_t first = changed[step.first];
      stream.KeepUpTo(alignment.old_start + first);
      if (step.as_literals) {
        stream.Replace(new_image.subspan(alignment.new_start + first, changed[step.last] - first + 1));
      } else {
        stream.Substitute(new_image[alignment.new_start + first]);
      }
    }
    stream.KeepUpTo(alignment.old_start + alignment.length);
    extra = new_image.subspan(alignment.new_start + alignment.length, alignment.extra_length);
  }
  stream.Finish(extra);
}

}  // namespace qz::patch
