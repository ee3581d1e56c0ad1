// Turning alignments (alignment.h) into the patch format's commands, choosing by cost.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "alignment.h"
#include "patch_writer.h"

namespace qz::patch {

// Writes the commands that make the new image from the old one along `alignments`
// (which cover the new image in order) into `writer`.
//
// Inside an alignment each changed byte is a counted copy of the unchanged bytes before
// it followed by the byte itself as the replacement (2 bytes while the unchanged run is
// below 128, up to 6), the format's cheap way to substitute. Where changed bytes crowd
// together a block command carrying them as literals is cheaper (17 bytes and the
// literals, the unchanged bytes before them copied by the same block), and the choice
// between the two is made for the whole alignment at once. Between alignments one block
// copies what is left of the previous alignment, carries the new bytes, and points the
// old position at the next alignment.
void WriteCommands(std::span<const std::uint8_t> old_image, std::span<const std::uint8_t> new_image,
                   const std::vector<Alignment>& alignments, PatchWriter& writer);

}  // namespace qz::patch
