// The SZDD encoder: the compressed form that the LZ expansion library reads back.
//
// A file is the 14-byte header (the magic "SZDD" 88 F0 27 33, the mode byte 'A', the
// character that the compressed file's name lacks, the uncompressed length as a 32-bit
// little-endian number) followed by LZSS data over a 4096-byte window.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qz::szdd {

// How the data is cut into literals and matches.
enum class Parse {
  kOptimal,  // the fewest bits the format allows (the default)
  kGreedy,   // the longest match wherever one starts: a few percent larger
};

// Compresses `data` into a whole SZDD file. `missing_char` is the last letter of the
// original name that the compressed name replaced by "_"; it is stored, not used.
std::vector<std::uint8_t> EncodeSzdd(std::span<const std::uint8_t> data, char missing_char = '_',
                                     Parse parse = Parse::kOptimal);

}  // namespace qz::szdd
