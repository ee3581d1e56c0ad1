#include "patch_writer.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

#include "common/signed_byte_sum.h"

namespace qz::patch {

PatchWriter& PatchWriter::ShortCopy(std::uint8_t count, std::uint8_t replacement) {
  stream_.push_back(static_cast<std::uint8_t>(0x80 | (count & 0x7F)));
  stream_.push_back(replacement);
  return *this;
}

PatchWriter& PatchWriter::CopyU32(std::uint32_t count, std::uint8_t replacement) {
  stream_.push_back(0x01);
  PutU32(count);
  stream_.push_back(replacement);
  return *this;
}

PatchWriter& PatchWriter::CopyU16(std::uint16_t count, std::uint8_t replacement) {
  stream_.push_back(0x02);
  stream_.push_back(static_cast<std::uint8_t>(count));
  stream_.push_back(static_cast<std::uint8_t>(count >> 8));
  stream_.push_back(replacement);
  return *this;
}

PatchWriter& PatchWriter::CopyU8(std::uint8_t count, std::uint8_t replacement) {
  stream_.push_back(0x04);
  stream_.push_back(count);
  stream_.push_back(replacement);
  return *this;
}

PatchWriter& PatchWriter::Copy(std::uint32_t count, std::uint8_t replacement) {
  if (count <= 0x7F) return ShortCopy(static_cast<std::uint8_t>(count), replacement);
  if (count <= 0xFF) return CopyU8(static_cast<std::uint8_t>(count), replacement);
  if (count <= 0xFFFF) return CopyU16(static_cast<std::uint16_t>(count), replacement);
  return CopyU32(count, replacement);
}

PatchWriter& PatchWriter::Block(std::uint32_t copy_offset, std::uint32_t copy_length,
                                const Bytes& literal, std::uint32_t next_old_position) {
  BlockRecord(copy_offset, copy_length, static_cast<std::uint32_t>(literal.size()),
              next_old_position);
  return Raw(literal);
}

PatchWriter& PatchWriter::BlockRecord(std::uint32_t copy_offset, std::uint32_t copy_length,
                                      std::uint32_t literal_length,
                                      std::uint32_t next_old_position) {
  stream_.push_back(0x00);
  PutU32(copy_offset);
  PutU32(copy_length);
  PutU32(literal_length);
  PutU32(next_old_position);
  return *this;
}

PatchWriter& PatchWriter::Raw(const Bytes& bytes) {
  stream_.insert(stream_.end(), bytes.begin(), bytes.end());
  return *this;
}

Bytes PatchWriter::Finish(std::uint32_t trailer) const {
  PatchWriter patch = *this;
  patch.PutU32(trailer);
  return patch.stream_;
}

Bytes PatchWriter::FinishFor(const Bytes& expected_output) const {
  return Finish(SignedByteSumOf(expected_output));
}

void PatchWriter::PutU32(std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    stream_.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

namespace {

// Runs shorter than this are carried as literals: a block command costs 17 bytes.
constexpr std::size_t kMinimumMatch = 4;
// How many earlier places with the same 4-byte hash are tried for each position.
constexpr int kCandidatesPerPosition = 64;
constexpr std::uint32_t kNoPosition = std::numeric_limits<std::uint32_t>::max();

struct Match {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// The old image's positions, chained by a hash of the 4 bytes that start there.
class OldImageIndex {
 public:
  explicit OldImageIndex(const Bytes& old_image)
      : old_(old_image), heads_(kBuckets, kNoPosition), previous_(old_image.size(), kNoPosition) {
    for (std::size_t at = 0; at + kMinimumMatch <= old_.size(); ++at) {
      const std::uint32_t bucket = Bucket(old_.data() + at);
      previous_[at] = heads_[bucket];
      heads_[bucket] = static_cast<std::uint32_t>(at);
    }
  }

  // The longest run of old bytes equal to the new bytes from `at`, among the latest
  // places that share their first 4 bytes' hash and the `preferred` old position.
  Match Longest(const Bytes& new_image, std::size_t at, std::uint32_t preferred) const {
    Match best;
    Consider(new_image, at, preferred, best);
    if (at + kMinimumMatch > new_image.size()) return best;
    std::uint32_t candidate = heads_[Bucket(new_image.data() + at)];
    for (int tried = 0; candidate != kNoPosition && tried < kCandidatesPerPosition; ++tried) {
      Consider(new_image, at, candidate, best);
      candidate = previous_[candidate];
    }
    return best;
  }

 private:
  static constexpr std::uint32_t kBuckets = 1u << 16;

  static std::uint32_t Bucket(const std::uint8_t* bytes) {
    const std::uint32_t word = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                               std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
    return (word * 2654435761u) >> 16;
  }

  void Consider(const Bytes& new_image, std::size_t at, std::uint32_t offset, Match& best) const {
    if (offset >= old_.size()) return;
    const std::size_t limit = std::min(old_.size() - offset, new_image.size() - at);
    std::size_t length = 0;
    while (length < limit && old_[offset + length] == new_image[at + length]) ++length;
    if (length > best.length) best = {offset, static_cast<std::uint32_t>(length)};
  }

  const Bytes& old_;
  std::vector<std::uint32_t> heads_;
  std::vector<std::uint32_t> previous_;
};

// The new image as a sequence of pieces: runs copied from the old image, and literal
// runs of the new image itself.
struct Piece {
  bool is_copy = false;
  std::uint32_t old_offset = 0;  // copies
  std::uint32_t length = 0;
  std::size_t new_offset = 0;  // literals
};

std::vector<Piece> SplitIntoPieces(const Bytes& old_image, const Bytes& new_image) {
  const OldImageIndex index(old_image);
  std::vector<Piece> pieces;
  std::size_t literal_start = 0;
  // Where the old image lines up with the new one if the bytes since the last copy were
  // substituted one for one: tried first, which suits small edits.
  std::uint32_t aligned = 0;
  std::size_t at = 0;
  while (at < new_image.size()) {
    const Match match = index.Longest(new_image, at, aligned);
    if (match.length < kMinimumMatch) {
      ++at;
      ++aligned;
      continue;
    }
    if (literal_start < at) {
      pieces.push_back(
          {false, 0, static_cast<std::uint32_t>(at - literal_start), literal_start});
    }
    pieces.push_back({true, match.offset, match.length, 0});
    at += match.length;
    literal_start = at;
    aligned = match.offset + match.length;
  }
  if (literal_start < new_image.size()) {
    pieces.push_back({false, 0, static_cast<std::uint32_t>(new_image.size() - literal_start),
                      literal_start});
  }
  return pieces;
}

Bytes LiteralBytes(const Bytes& new_image, const Piece& literal, std::uint32_t skip = 0) {
  const auto from = new_image.begin() + static_cast<std::ptrdiff_t>(literal.new_offset + skip);
  return Bytes(from, from + (literal.length - skip));
}

}  // namespace

Bytes MakeDeltaPatch(const Bytes& old_image, const Bytes& new_image) {
  if (old_image.size() > std::numeric_limits<std::uint32_t>::max() ||
      new_image.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("delta patches hold files below 4 GiB");
  }
  const std::vector<Piece> pieces = SplitIntoPieces(old_image, new_image);

  // Blocks point the old position at the next copy, so that the copy can be a counted
  // one (a few bytes instead of a 17-byte block record) whenever a literal follows it to
  // serve as its replacement byte.
  auto next_copy_offset = [&](std::size_t from, std::uint32_t otherwise) {
    for (std::size_t i = from; i < pieces.size(); ++i) {
      if (pieces[i].is_copy) return pieces[i].old_offset;
    }
    return otherwise;
  };

  PatchWriter writer;
  std::uint32_t old_position = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    if (!piece.is_copy) {
      old_position = next_copy_offset(i + 1, old_position);
      writer.Block(0, 0, LiteralBytes(new_image, piece), old_position);
      continue;
    }
    const bool literal_follows = i + 1 < pieces.size() && !pieces[i + 1].is_copy;
    if (literal_follows && piece.old_offset == old_position) {
      const Piece& literal = pieces[i + 1];
      writer.Copy(piece.length, new_image[literal.new_offset]);
      old_position = piece.old_offset + piece.length + 1;
      ++i;
      if (literal.length > 1) {
        old_position = next_copy_offset(i + 1, old_position);
        writer.Block(0, 0, LiteralBytes(new_image, literal, 1), old_position);
      }
      continue;
    }
    // A copy from elsewhere, or one with nothing after it to replace: a block, which
    // also carries the literal run that follows.
    Bytes literal;
    if (literal_follows) literal = LiteralBytes(new_image, pieces[++i]);
    old_position = next_copy_offset(i + 1, piece.old_offset + piece.length);
    writer.Block(piece.old_offset, piece.length, literal, old_position);
  }
  return writer.FinishFor(new_image);
}

}  // namespace qz::patch
