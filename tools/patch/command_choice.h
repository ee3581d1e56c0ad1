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
// literals), and the choice between the two is made for the whole alignment at once.
// Between alignments a block carries the new bytes and points the old position at the
// next alignment.
//
// No block copies anything: the unchanged run before a block goes out as a counted copy
// whose replacement byte is the run's own last byte. That costs two bytes, but leaves the
// block's copy offset free, and with both copy fields zero a block record is thirteen
// zeros and its last two fields, which the package's compression keeps to a few bytes
// where an old offset and a length would cost nearly their full eight.
void WriteCommands(std::span<const std::uint8_t> old_image, std::span<const std::uint8_t> new_image,
                   const std::vector<Alignment>& alignments, PatchWriter& writer);

}  // namespace qz::patch
