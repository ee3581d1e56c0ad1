// The Windows-1252 code page, both ways.
#include "platform/posix/parsers/ansi_code_page.h"

#include <array>
#include <cstdint>

namespace qz::platform::posix {

namespace {

// Bytes 0x80 to 0x9F; the rest of the code page is the same as the first 256 characters
// of Unicode. The five bytes that Windows-1252 leaves undefined stand for the control
// characters of the same code, as Windows maps them.
constexpr std::array<char16_t, 32> kHighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char kDefaultCharacter = '?';

char UnitToAnsi(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
  for (std::size_t i = 0; i < kHighControlRange.size(); ++i) {
    if (kHighControlRange[i] == unit) return static_cast<char>(0x80 + i);
  }
  return kDefaultCharacter;
}

}  // namespace

std::string Utf16LeToAnsi(std::string_view utf16le) {
  std::string ansi;
  ansi.reserve(utf16le.size() / 2);
  for (std::size_t i = 0; i + 1 < utf16le.size(); i += 2) {
    const auto low = static_cast<std::uint8_t>(utf16le[i]);
    const auto high = static_cast<std::uint8_t>(utf16le[i + 1]);
    ansi += UnitToAnsi(static_cast<char16_t>(low | (high << 8)));
  }
  return ansi;
}

char16_t AnsiToUtf16(char byte) {
  const auto code = static_cast<std::uint8_t>(byte);
  if (code >= 0x80 && code < 0xA0) return kHighControlRange[code - 0x80];
  return code;
}

}  // namespace qz::platform::posix
