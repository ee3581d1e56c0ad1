// Data to compress: made here, so that every fixture is the project's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qz::test {

// Bytes of no pattern, the same for the same seed.
std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed);

// Something like a program file: runs of zeros, repeated words and paths, tables of
// addresses and stretches of noise, in a fixed pseudo-random order.
std::vector<std::uint8_t> ExecutableLike(std::size_t size);

// The text `times` times over.
std::vector<std::uint8_t> Repeat(std::string_view text, std::size_t times);

}  // namespace qz::test
