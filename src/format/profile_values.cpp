// What a profile read hands back (profile_values.h).
#include "format/profile_values.h"

#include <cstdint>

#include "format/profile_text.h"

namespace qz {

namespace {

// The default as the reader takes it: without its trailing spaces (tabs stay), but never
// shorter than its first character.
std::string_view DefaultAsRead(std::string_view default_value) {
  while (default_value.size() > 1 && default_value.back() == ' ') default_value.remove_suffix(1);
  return default_value;
}

// What the reader puts into a buffer of `buffer_size` characters: the text cut to
// buffer_size - 1 characters. A text of two or more characters in matching quotes ("..."
// or '...') loses its quotes. The reader drops the opening quote, cuts, and then drops the
// last character when the cut kept the whole rest: so a quoted text that just fills the
// buffer loses its last character along with the closing quote.
std::string CopyToBuffer(std::string_view text, std::size_t buffer_size) {
  if (buffer_size == 0) return {};
  const bool quoted = text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
                      text.back() == text.front();
  if (quoted) text.remove_prefix(1);
  std::string result(text.substr(0, buffer_size - 1));
  // A buffer of one character holds nothing that could be dropped.
  if (quoted && buffer_size >= text.size() && !result.empty()) result.pop_back();
  return result;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

}  // namespace

std::string ProfileStringAsRead(std::optional<std::string_view> value, std::string_view default_value,
                                std::size_t buffer_size) {
  return CopyToBuffer(value ? *value : DefaultAsRead(default_value), buffer_size);
}

std::string ProfileDefaultWhenUnreadable(std::string_view default_value, std::size_t buffer_size) {
  if (buffer_size == 0) return {};
  return std::string(DefaultAsRead(default_value).substr(0, buffer_size - 1));
}

int ProfileIntAsRead(std::optional<std::string_view> value, int default_value) {
  // A missing key and an empty value both give the default; any other text gives what
  // its leading sign and digits say, 0 when there are none.
  const std::string text = ProfileStringAsRead(value, "", kProfileIntegerBufferSize);
  if (text.empty()) return default_value;
  return ParseProfileInteger(text);
}

int ParseProfileInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i + 1 < text.size() && text[i] == '0') {
    const char prefix = text[i + 1];
    base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 10;
    if (base != 10) i += 2;
  }
  std::uint32_t value = 0;
  for (; i < text.size() && DigitValue(text[i]) < base; ++i) {
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(DigitValue(text[i]));
  }
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

std::string ReadProfileString(const ProfileIndex& index, std::string_view section, std::string_view key,
                              std::string_view default_value, std::size_t buffer_size) {
  return ProfileStringAsRead(index.Find(section, key), default_value, buffer_size);
}

int ReadProfileInt(const ProfileIndex& index, std::string_view section, std::string_view key,
                   int default_value) {
  return ProfileIntAsRead(index.Find(section, key), default_value);
}

std::string ReadProfileStringFromText(std::string_view file_text, std::string_view section,
                                      std::string_view key, std::string_view default_value,
                                      std::size_t buffer_size) {
  return ReadProfileString(ProfileIndex(std::string(file_text)), section, key, default_value, buffer_size);
}

int ReadProfileIntFromText(std::string_view file_text, std::string_view section, std::string_view key,
                           int default_value) {
  return ReadProfileInt(ProfileIndex(std::string(file_text)), section, key, default_value);
}

}  // namespace qz
