// Finding a value in the text of one of Wine's registry files.
#include "platform/posix/parsers/registry_text.h"

#include <algorithm>
#include <vector>

#include "platform/posix/parsers/ansi_code_page.h"

namespace qz::platform::posix {

namespace {

constexpr std::string_view kFileHeader = "WINE REGISTRY Version 2";

// Registry names compare without regard to letter case: ASCII and the Latin-1 letters
// fold to lower case here, the letters of the ANSI code page that names use in practice.
char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
  return c;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

std::u16string FromAnsi(std::string_view text) {
  std::u16string wide;
  for (char c : text) wide += AnsiToUtf16(c);
  return wide;
}

// The names of a key path, without the empty ones that doubled or trailing separators
// leave.
std::vector<std::u16string> KeyNames(std::u16string_view path) {
  std::vector<std::u16string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

bool SameKey(const std::vector<std::u16string>& a, const std::vector<std::u16string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameName(a[i], b[i])) return false;
  }
  return true;
}

// Splits the text into lines. A line that ends in a backslash is joined with the line
// that continues it, less that line's leading blanks: Wine breaks long hex data so.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}

  bool Next(std::string& line) {
    if (rest_.empty()) return false;
    line = std::string(TakePhysicalLine());
    while (!line.empty() && line.back() == '\\' && !rest_.empty()) {
      line.pop_back();
      std::string_view next = TakePhysicalLine();
      next.remove_prefix(std::min(next.find_first_not_of(" \t"), next.size()));
      line += next;
    }
    return true;
  }

 private:
  std::string_view TakePhysicalLine() {
    const std::size_t end = rest_.find('\n');
    std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }

  std::string_view rest_;
};

int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

// Reads up to `max_digits` digits of a number; nothing when the first is no digit.
std::optional<std::uint32_t> ReadNumber(std::string_view& rest, int base, std::size_t max_digits) {
  std::uint32_t value = 0;
  std::size_t digits = 0;
  while (digits < max_digits && digits < rest.size() && DigitValue(rest[digits], base) >= 0) {
    value = value * static_cast<std::uint32_t>(base) +
            static_cast<std::uint32_t>(DigitValue(rest[digits], base));
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  rest.remove_prefix(digits);
  return value;
}

// The character that an escape stands for; `rest` starts after the backslash and is not
// empty.
char16_t ReadEscape(std::string_view& rest) {
  if (auto octal = ReadNumber(rest, 8, 3)) return static_cast<char16_t>(*octal);
  const char c = rest.front();
  rest.remove_prefix(1);
  switch (c) {
    case 'a': return u'\a';
    case 'b': return u'\b';
    case 'e': return 0x1B;
    case 'f': return u'\f';
    case 'n': return u'\n';
    case 'r': return u'\r';
    case 't': return u'\t';
    case 'v': return u'\v';
    case 'x':
      if (auto code = ReadNumber(rest, 16, 4)) return static_cast<char16_t>(*code);
      return u'x';
    default:
      return static_cast<unsigned char>(c);  // \\ \" \] and the like
  }
}

// Reads an escaped text up to the unescaped `terminator`, which it consumes. Wine writes
// only ASCII; a stray byte above 0x7F is taken as the Latin-1 character of that code.
// Nothing when the terminator is missing.
std::optional<std::u16string> ReadEscapedText(std::string_view& rest, char terminator) {
  std::u16string text;
  while (!rest.empty()) {
    const char c = rest.front();
    rest.remove_prefix(1);
    if (c == terminator) return text;
    if (c == '\\' && !rest.empty()) {
      text += ReadEscape(rest);
    } else {
      text += static_cast<unsigned char>(c);
    }
  }
  return std::nullopt;
}

bool TakePrefix(std::string_view& rest, std::string_view prefix) {
  if (!rest.starts_with(prefix)) return false;
  rest.remove_prefix(prefix.size());
  return true;
}

std::string Utf16LeBytes(std::u16string_view text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// A string written in quotes is stored with its terminating NUL.
std::optional<StoredRegistryValue> ParseQuotedData(std::string_view rest, std::uint32_t type) {
  if (!TakePrefix(rest, "\"")) return std::nullopt;
  const auto text = ReadEscapedText(rest, '"');
  if (!text) return std::nullopt;
  return StoredRegistryValue{type, Utf16LeBytes(*text + u'\0')};
}

// Comma-separated bytes of two hex digits each.
std::optional<StoredRegistryValue> ParseHexData(std::string_view rest, std::uint32_t type) {
  StoredRegistryValue value{type, {}};
  while (!rest.empty()) {
    const std::size_t before = rest.size();
    const auto byte = ReadNumber(rest, 16, 2);
    if (!byte || before - rest.size() != 2) return std::nullopt;
    value.data += static_cast<char>(*byte);
    if (rest.empty()) break;
    if (!TakePrefix(rest, ",")) return std::nullopt;
  }
  return value;
}

std::optional<StoredRegistryValue> ParseDwordData(std::string_view rest) {
  const auto number = ReadNumber(rest, 16, 8);
  if (!number || !rest.empty()) return std::nullopt;
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((*number >> shift) & 0xFF);
  return StoredRegistryValue{kRegistryDword, bytes};
}

// A type number in hex and its closing parenthesis and colon: "2):" of "hex(2):".
std::optional<std::uint32_t> ReadTypeNumber(std::string_view& rest) {
  const auto type = ReadNumber(rest, 16, 8);
  if (!type || !TakePrefix(rest, "):")) return std::nullopt;
  return type;
}

// The data of a value: what follows "=".
std::optional<StoredRegistryValue> ParseData(std::string_view rest) {
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
  if (rest.starts_with("\"")) return ParseQuotedData(rest, kRegistryString);
  if (TakePrefix(rest, "dword:")) return ParseDwordData(rest);
  if (TakePrefix(rest, "hex:")) return ParseHexData(rest, kRegistryBinary);
  if (TakePrefix(rest, "hex(")) {
    const auto type = ReadTypeNumber(rest);
    return type ? ParseHexData(rest, *type) : std::nullopt;
  }
  if (TakePrefix(rest, "str(")) {
    const auto type = ReadTypeNumber(rest);
    return type ? ParseQuotedData(rest, *type) : std::nullopt;
  }
  return std::nullopt;
}

// The name of a value line ("@" is the default value's, the empty name) and the text
// after its "="; nothing for a line that is no value.
struct ValueLine {
  std::u16string name;
  std::string_view data;
};

std::optional<ValueLine> SplitValueLine(std::string_view line) {
  ValueLine value;
  if (TakePrefix(line, "\"")) {
    auto name = ReadEscapedText(line, '"');
    if (!name) return std::nullopt;
    value.name = std::move(*name);
  } else if (!TakePrefix(line, "@")) {
    return std::nullopt;
  }
  if (!TakePrefix(line, "=")) return std::nullopt;
  value.data = line;
  return value;
}

// The path of a key line "[path] time stamp"; nothing for any other line.
std::optional<std::u16string> KeyLinePath(std::string_view line) {
  if (!TakePrefix(line, "[")) return std::nullopt;
  return ReadEscapedText(line, ']');
}

}  // namespace

std::optional<StoredRegistryValue> FindRegistryValue(std::string_view file_text,
                                                     std::string_view key_path,
                                                     std::string_view value_name) {
  if (!file_text.starts_with(kFileHeader)) return std::nullopt;
  // The system refuses a key path that starts with a separator.
  if (key_path.starts_with("\\")) return std::nullopt;
  const std::vector<std::u16string> wanted_key = KeyNames(FromAnsi(key_path));
  const std::u16string wanted_value = FromAnsi(value_name);

  std::optional<StoredRegistryValue> found;
  bool in_wanted_key = false;
  LineReader lines(file_text);
  std::string line;
  while (lines.Next(line)) {
    if (const auto path = KeyLinePath(line)) {
      in_wanted_key = SameKey(KeyNames(*path), wanted_key);
      continue;
    }
    if (!in_wanted_key) continue;
    const auto value = SplitValueLine(line);
    if (value && SameName(value->name, wanted_value)) found = ParseData(value->data);
  }
  return found;
}

}  // namespace qz::platform::posix
