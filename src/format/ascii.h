// Letter case as Windows compares the names this system handles (files, sections, keys,
// window classes): only the ASCII letters A to Z and a to z pair up; every other byte,
// those of other code pages included, stands for itself. Never the C library's locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qz {

[[nodiscard]] constexpr char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

[[nodiscard]] constexpr char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

[[nodiscard]] constexpr bool IsAsciiLetter(char c) { return LowerAscii(c) >= 'a' && LowerAscii(c) <= 'z'; }

[[nodiscard]] constexpr bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The text in lower case: the key under which texts equal without regard to case are kept.
[[nodiscard]] inline std::string LowerAsciiCopy(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

// The text in upper case, for keys whose order must follow the upper-case letters.
[[nodiscard]] inline std::string UpperAsciiCopy(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

}  // namespace qz
