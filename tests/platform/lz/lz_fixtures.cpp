/*
 * Deterministic byte generators for the compression tests: every generator seeds std::mt19937 with
 * a fixed or caller-given value, so the same arguments give the same bytes on every run.
 * ExecutableLike keeps appending one of four kinds of block, chosen by the same generator, until
 * it has at least `size` bytes, then trims the excess.
 */
#include "lz_fixtures.h"

#include <iterator>
#include <random>

namespace qz::test {

std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  // Each byte is the low eight bits of one 32-bit draw, so a seed fixes the whole sequence.
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

std::vector<std::uint8_t> ExecutableLike(std::size_t size) {
  static constexpr std::string_view kWords[] = {"Orvane ", "update ",        "folder ", "Template ",
                                                "\\",      ".dll",           "\r\n",    "resource ",
                                                "0123456789", "GetProcAddress"};
  // The fixed seed and the trim at the end make a smaller `size` give a prefix of a larger one.
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < size) {
    switch (random() % 4) {
      case 0:
        // Zero runs are 16 to 615 bytes long.
        bytes.insert(bytes.end(), 16 + random() % 600, 0);
        break;
      case 1:
        for (int i = 0; i < 40; ++i) {
          const std::string_view word = kWords[random() % std::size(kWords)];
          bytes.insert(bytes.end(), word.begin(), word.end());
        }
        break;
      case 2: {
        const std::uint32_t base = random();
        // 64 little-endian 32-bit values stepping by 16 from a random base; base 0x1000 gives 00
        // 10 00 00, then 10 10 00 00, and so on.
        for (std::uint32_t i = 0; i < 64; ++i) {
          for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>((base + 16 * i) >> shift));
          }
        }
        break;
      }
      default: {
        // 32 to 231 random bytes, seeded by a further draw from the same generator.
        const std::vector<std::uint8_t> noise = RandomBytes(32 + random() % 200, random());
        bytes.insert(bytes.end(), noise.begin(), noise.end());
      }
    }
  }
  // The last block usually overshoots `size`, so the result is cut back to it exactly.
  bytes.resize(size);
  return bytes;
}

// Zero `times` or empty text gives an empty vector.
std::vector<std::uint8_t> Repeat(std::string_view text, std::size_t times) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < times; ++i) bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

}  // namespace qz::test
