// How the fuzz targets cut one input into the values they work on, and how the seed maker
// writes seeds in the same shape. Integers are little-endian; a text field ends at a NUL
// byte (or at the end of the input); a byte field carries its length in front. Whatever
// is missing reads as zero or empty, so every input means something.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz::fuzz {

using Bytes = std::vector<std::uint8_t>;

class FuzzInput {
 public:
  explicit FuzzInput(std::span<const std::uint8_t> data) : rest_(data) {}

  std::uint8_t TakeU8() { return static_cast<std::uint8_t>(TakeLittleEndian(1)); }
  std::uint16_t TakeU16() { return static_cast<std::uint16_t>(TakeLittleEndian(2)); }
  std::uint32_t TakeU32() { return TakeLittleEndian(4); }

  // A text up to the next NUL, which is consumed.
  std::string TakeText() {
    std::size_t length = 0;
    while (length < rest_.size() && rest_[length] != 0) ++length;
    std::string text(rest_.begin(), rest_.begin() + static_cast<std::ptrdiff_t>(length));
    rest_ = rest_.subspan(length < rest_.size() ? length + 1 : length);
    return text;
  }

  // A u16 length and that many bytes (fewer when the input ends first).
  std::span<const std::uint8_t> TakeBytes() {
    const std::size_t length = std::min<std::size_t>(TakeU16(), rest_.size());
    const std::span<const std::uint8_t> bytes = rest_.first(length);
    rest_ = rest_.subspan(length);
    return bytes;
  }

  // Everything not taken yet.
  std::span<const std::uint8_t> Rest() {
    const std::span<const std::uint8_t> rest = rest_;
    rest_ = {};
    return rest;
  }
  std::string RestAsText() {
    const std::span<const std::uint8_t> rest = Rest();
    return std::string(rest.begin(), rest.end());
  }

 private:
  std::uint32_t TakeLittleEndian(std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width && !rest_.empty(); ++i) {
      value |= std::uint32_t{rest_.front()} << (8 * i);
      rest_ = rest_.subspan(1);
    }
    return value;
  }

  std::span<const std::uint8_t> rest_;
};

// Writes the fields that FuzzInput takes, in the same order.
class SeedWriter {
 public:
  SeedWriter& U8(std::uint8_t value) { return LittleEndian(value, 1); }
  SeedWriter& U16(std::uint16_t value) { return LittleEndian(value, 2); }
  SeedWriter& U32(std::uint32_t value) { return LittleEndian(value, 4); }
  SeedWriter& Text(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
    return *this;
  }
  // At most 65535 bytes: the length field's limit.
  SeedWriter& Field(std::span<const std::uint8_t> bytes) {
    const std::size_t length = std::min<std::size_t>(bytes.size(), 0xFFFF);
    U16(static_cast<std::uint16_t>(length));
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    return *this;
  }
  SeedWriter& Rest(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  SeedWriter& Rest(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  SeedWriter& LittleEndian(std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }

  Bytes bytes_;
};

}  // namespace qz::fuzz
