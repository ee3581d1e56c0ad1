// delta_patch_anatomy: where the bytes of a shipped delta patch go, for one pair of files.
//
//   delta_patch_anatomy OLD NEW
//
// Makes the patch from OLD to NEW, reads its command stream back command by command and
// sorts every stream byte into a part (the opcodes and counts of counted copies, their
// replacement bytes, block records that stay in place or jump, the literals of each kind
// of block). The shipped size of a part is what the SZDD parse of the whole stream spends
// on its bytes: a literal's 9 bits go to the byte it carries, a match's 17 bits are shared
// evenly by the bytes it covers. Prints one line per part: commands, stream bytes, shipped
// bytes and shipped bits per stream byte.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lzss_parse.h"
#include "lzss_window.h"
#include "patch_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

enum Part : std::size_t {
  kCopyOpcodes,    // opcode and count of a counted copy
  kReplacements,   // the byte after a counted copy
  kInPlaceRecords, // block records that go on where the old position was, past their
                   // copy and literals (literals in place of changed old bytes)
  kJumpRecords,    // block records that move the old position elsewhere
  kInPlaceLiterals,
  kJumpLiterals,
  kTrailer,
  kPartCount,
};

constexpr const char* kPartNames[kPartCount] = {
    "copy opcodes", "replacements", "in-place records", "jump records",
    "in-place literals", "jump literals", "trailer",
};

Bytes ReadHostFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t U32At(const Bytes& bytes, std::size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
         (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

struct Anatomy {
  std::vector<Part> part_of;  // one per patch byte
  std::size_t commands[kPartCount] = {};
};

// The part of every byte of a well-formed patch.
Anatomy Dissect(const Bytes& patch) {
  Anatomy anatomy;
  anatomy.part_of.assign(patch.size(), kTrailer);
  const std::size_t end = patch.size() - 4;
  auto mark = [&](std::size_t from, std::size_t count, Part part) {
    for (std::size_t i = from; i < from + count; ++i) anatomy.part_of[i] = part;
  };
  std::uint32_t old_position = 0;
  for (std::size_t at = 0; at < end;) {
    const std::uint8_t opcode = patch[at];
    if (opcode == 0) {
      const std::uint32_t offset = U32At(patch, at + 1), copy = U32At(patch, at + 5),
                          literal = U32At(patch, at + 9), next = U32At(patch, at + 13);
      const bool in_place = (copy == 0 || offset == old_position) && next == old_position + copy + literal;
      old_position = next;
      mark(at, 17, in_place ? kInPlaceRecords : kJumpRecords);
      mark(at + 17, literal, in_place ? kInPlaceLiterals : kJumpLiterals);
      ++anatomy.commands[in_place ? kInPlaceRecords : kJumpRecords];
      at += 17 + literal;
      continue;
    }
    const std::size_t operands = opcode >= 0x80 ? 0 : opcode == 1 ? 4 : opcode == 2 ? 2 : 1;
    const std::uint32_t count = opcode >= 0x80 ? opcode & 0x7F
                                : opcode == 1  ? U32At(patch, at + 1)
                                : opcode == 2  ? patch[at + 1] | (patch[at + 2] << 8)
                                               : patch[at + 1];
    old_position += count + 1;
    mark(at, 1 + operands, kCopyOpcodes);
    mark(at + 1 + operands, 1, kReplacements);
    ++anatomy.commands[kCopyOpcodes];
    at += 2 + operands;
  }
  return anatomy;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: delta_patch_anatomy OLD NEW\n", stderr);
    return 2;
  }
  const Bytes patch = qz::patch::MakeDeltaPatch(ReadHostFile(argv[1]), ReadHostFile(argv[2]));
  const Anatomy anatomy = Dissect(patch);

  const std::vector<std::uint8_t> sequence = qz::szdd::FlatSequence(patch);
  double shipped_bits[kPartCount] = {};
  std::size_t stream_bytes[kPartCount] = {};
  for (const Part part : anatomy.part_of) ++stream_bytes[part];
  double total_bits = 0;
  std::size_t at = 0;
  for (const qz::szdd::Item& item : qz::szdd::OptimalParse(sequence, qz::szdd::kWindowSize)) {
    const double bits = item.is_literal() ? qz::szdd::kLiteralBits : qz::szdd::kMatchBits;
    for (std::size_t i = 0; i < item.length; ++i) shipped_bits[anatomy.part_of[at + i]] += bits / item.length;
    at += item.length;
    total_bits += bits;
  }

  std::printf("%-18s %9s %10s %10s %6s\n", "part", "commands", "stream", "shipped", "bits/B");
  for (std::size_t part = 0; part < kPartCount; ++part) {
    std::printf("%-18s %9zu %10zu %10.0f %6.2f\n", kPartNames[part], anatomy.commands[part],
                stream_bytes[part], shipped_bits[part] / 8,
                stream_bytes[part] ? shipped_bits[part] / stream_bytes[part] : 0.0);
  }
  std::printf("%-18s %9s %10zu %10.0f %6.2f\n", "total", "", patch.size(), total_bits / 8,
              patch.empty() ? 0.0 : total_bits / patch.size());
  return 0;
}
