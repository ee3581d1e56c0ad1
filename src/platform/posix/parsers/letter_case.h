// Implements the posix backend's comparison of names without regard to letter case, the
// way Windows compares file, section, key and class names: only the ASCII letters A to Z
// and a to z pair up; every other byte stands for itself.
#pragma once

#include <string>
#include <string_view>

namespace qz::platform::posix {

constexpr char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The name in lower case: the key under which names that match each other are kept.
inline std::string LowerAsciiCopy(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

}  // namespace qz::platform::posix
