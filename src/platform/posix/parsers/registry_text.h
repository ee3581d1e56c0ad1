// The text registry files of a Wine prefix ("system.reg", "user.reg"): finding one value
// of one key, as the registry that Wine loads from the file holds it.
//
// The file starts with the line "WINE REGISTRY Version 2". Each key is a line
// "[Software\\Tormel\\Orvane 7\\Tools] 1700000000" (the path relative to the hive, its
// separators written as doubled backslashes, then a time stamp), followed by its values,
// one a line: a name in quotes, or "@" for the key's default value, "=" and the data:
//   "text"                a string (stored with its terminating NUL)
//   str(2):"text"         a string of another type (expandable, multi-string)
//   dword:0000001f        a DWORD
//   hex:01,02,ff          binary data
//   hex(2):41,00,00,00    data of any other type, as stored (strings in UTF-16LE)
// A line of hex data that ends in a backslash goes on in the next line. Lines that start
// with ";" or "#" are comments or metadata (";; All keys relative to ...", "#time=...").
// Texts escape the characters outside printable ASCII and the quote and the backslash:
// \\ \" \a \b \e \f \n \r \t \v, up to three octal digits (\0, \037) and up to four hex
// digits (\xe9, \x20ac); a backslash before any other character stands for that
// character (\] in a key name). Key and value names match without regard to letter case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qz::platform::posix {

// Registry value types.
inline constexpr std::uint32_t kRegistryString = 1;
inline constexpr std::uint32_t kRegistryExpandString = 2;
inline constexpr std::uint32_t kRegistryBinary = 3;
inline constexpr std::uint32_t kRegistryDword = 4;
inline constexpr std::uint32_t kRegistryMultiString = 7;

// A value as the registry keeps it: its type and its data, text in UTF-16LE.
struct StoredRegistryValue {
  std::uint32_t type = 0;
  std::string data;
  bool operator==(const StoredRegistryValue&) const = default;
};

// The value `value_name` (empty: the default value) of the key `key_path`, relative to the
// file's hive, in ANSI as the caller spells it. Empty components of the path are passed
// over ("Tools\" names the key "Tools"), but a path that starts with a backslash names no
// key. When a key or a value appears twice, the last one counts, as it would when Wine
// loads the file. Nothing when the text does not start like a registry file, the key or
// the value is missing, or the value's data is not written in one of the forms above.
std::optional<StoredRegistryValue> FindRegistryValue(std::string_view file_text,
                                                     std::string_view key_path,
                                                     std::string_view value_name);

}  // namespace qz::platform::posix
