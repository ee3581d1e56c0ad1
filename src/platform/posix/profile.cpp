// The private-profile functions over files of the prefix. Each call reads the whole file
// (the updater's files are small); a write puts the whole changed text back.
#include "platform/profile.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "platform/posix/host_paths.h"
#include "platform/posix/profile_text.h"

namespace qz::platform {

namespace {

// An integer is read as a text into a buffer of this size: only its first 29 characters
// count.
constexpr std::size_t kIntegerBufferSize = 30;

// The file's text; nothing when it is missing or cannot be read (the reader then sees an
// empty file, and a write creates it).
std::optional<std::string> ReadFileText(std::string_view file) {
  const std::string host_path = posix::HostPath(file);
  if (host_path.empty()) return std::nullopt;
  std::ifstream stream(host_path, std::ios::binary);
  if (!stream) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

bool WriteFileText(std::string_view file, const std::string& text) {
  const std::string host_path = posix::HostPath(file);
  if (host_path.empty()) return false;
  std::ofstream stream(host_path, std::ios::binary | std::ios::trunc);
  if (!stream) return false;
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
  stream.close();
  return static_cast<bool>(stream);
}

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
  if (quoted && buffer_size >= text.size()) result.pop_back();
  return result;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Reads an integer as the reader does: control characters and blanks skipped, one sign,
// a base prefix "0x", "0o" or "0b" (lower case only; a plain leading 0 is decimal), then
// the digits up to the first other character. The value wraps around at 32 bits; no
// digits give 0.
int ParseInteger(std::string_view text) {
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

}  // namespace

std::string ReadProfileString(std::string_view section, std::string_view key,
                              std::string_view default_value, std::size_t buffer_size,
                              std::string_view file) {
  const std::string text = ReadFileText(file).value_or(std::string());
  const std::optional<std::string> value = posix::FindProfileValue(text, section, key);
  return CopyToBuffer(value ? std::string_view(*value) : DefaultAsRead(default_value), buffer_size);
}

int ReadProfileInt(std::string_view section, std::string_view key, int default_value,
                   std::string_view file) {
  // A missing key and an empty value both give the default; any other text gives what
  // its leading sign and digits say, 0 when there are none.
  const std::string text = ReadProfileString(section, key, "", kIntegerBufferSize, file);
  if (text.empty()) return default_value;
  return ParseInteger(text);
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        std::string_view file) {
  const std::optional<std::string> old_text = ReadFileText(file);
  const std::string new_text =
      posix::WithProfileValue(old_text.value_or(std::string()), section, key, value);
  if (old_text && new_text == *old_text) return true;
  return WriteFileText(file, new_text);
}

}  // namespace qz::platform
