// The registry text parser: any text is read without harm, and values written the way
// Wine writes them (escaped strings, hex data broken over lines, DWORDs) read back as
// they were stored.
//
// Input: a flags byte, a key path and a value name (looked up in the text), the bytes of
// a value (written into a registry text of its own and read back), then the text.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/posix/parsers/ansi_code_page.h"
#include "platform/posix/parsers/registry_text.h"
#include "platform/posix/parsers/temp_folder_value.h"

namespace {

namespace posix = qz::platform::posix;

constexpr std::string_view kHeader = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n";

std::u16string FromAnsi(std::string_view text) {
  std::u16string wide;
  for (const char c : text) wide += posix::AnsiToUtf16(c);
  return wide;
}

std::string Utf16LeBytes(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// A text as Wine quotes it: printable ASCII as it is (quote, backslash and the key name's
// closing bracket escaped), every other character as a four-digit hex escape, so that no
// digit after it joins it.
std::string Escaped(std::u16string_view text) {
  std::string escaped;
  for (const char16_t unit : text) {
    if (unit == u'"' || unit == u'\\' || unit == u']') {
      escaped += '\\';
      escaped += static_cast<char>(unit);
    } else if (unit >= 0x20 && unit < 0x7F) {
      escaped += static_cast<char>(unit);
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%04x", static_cast<unsigned>(unit));
      escaped += code;
    }
  }
  return escaped;
}

// Bytes as "hex:" data, broken after every `per_line` bytes with a backslash and an
// indented continuation line, as Wine breaks long values.
std::string HexData(std::string_view bytes, std::size_t per_line, std::string_view line_end) {
  std::string data;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(bytes[i]));
    data += byte;
    if (i + 1 < bytes.size()) {
      data += ',';
      if ((i + 1) % per_line == 0) data.append("\\").append(line_end).append("  ");
    }
  }
  return data;
}

// The value's bytes written in each form into a key of its own, under a name made of the
// same bytes, and read back.
void CheckWrittenValue(std::string_view bytes, std::uint8_t flags) {
  // The key's own name: one name, not empty.
  std::string key_name(bytes.substr(0, 8));
  if (key_name.empty() || key_name.find('\\') != std::string::npos) key_name = "Values";
  const std::string key_line = "\n[Software\\\\Fuzz\\\\" + Escaped(FromAnsi(key_name)) + "] 1700000000\n";
  const std::string key_path = "Software\\Fuzz\\" + key_name;
  const std::string name(bytes.substr(0, 16));
  const std::string value_line = "\"" + Escaped(FromAnsi(name)) + "\"=";
  const std::string crlf = (flags & 2) ? "\r\n" : "\n";

  const std::string quoted = std::string(kHeader) + key_line + value_line + "\"" + Escaped(FromAnsi(bytes)) + "\"" + crlf;
  const auto string_value = posix::FindRegistryValue(quoted, key_path, name);
  QZ_FUZZ_CHECK(string_value && string_value->type == posix::kRegistryString &&
                string_value->data == Utf16LeBytes(FromAnsi(bytes) + u'\0'));

  const std::string hex = std::string(kHeader) + key_line + value_line + "hex:" +
                          HexData(bytes, 1 + flags % 29, crlf) + crlf;
  const auto binary_value = posix::FindRegistryValue(hex, key_path, name);
  QZ_FUZZ_CHECK(binary_value && binary_value->type == posix::kRegistryBinary && binary_value->data == bytes);

  if (bytes.size() >= 4) {
    char dword[16];
    const std::uint32_t number = static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8 |
                                 static_cast<unsigned char>(bytes[2]) << 16 |
                                 static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[3])) << 24;
    std::snprintf(dword, sizeof dword, "dword:%08x", number);
    const auto dword_value = posix::FindRegistryValue(std::string(kHeader) + key_line + value_line + dword + crlf, key_path, name);
    QZ_FUZZ_CHECK(dword_value && dword_value->type == posix::kRegistryDword && dword_value->data == bytes.substr(0, 4));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qz::fuzz::FuzzInput input({data, size});
  const std::uint8_t flags = input.TakeU8();
  const std::string key_path = input.TakeText();
  const std::string value_name = input.TakeText();
  const std::string value_bytes = input.TakeText();
  const std::string text = input.RestAsText();

  if (const auto value = posix::FindRegistryValue(text, key_path, value_name)) {
    (void)posix::Utf16LeToAnsi(value->data);
  }
  (void)posix::TempFolderFromUserRegistry(text, "C:\\users\\fuzz");
  CheckWrittenValue(value_bytes, flags);
  return 0;
}
