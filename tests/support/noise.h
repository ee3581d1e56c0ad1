// Reproducible noise for tests: the engine's output is fixed by the standard, unlike
// distributions, so the same seed gives the same bytes on every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace qz::test {

inline std::vector<std::uint8_t> Noise(std::size_t size, std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(engine());
  return bytes;
}

}  // namespace qz::test
