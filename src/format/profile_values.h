// What a profile read hands back: a value or the
// default cut to the caller's buffer, and an integer read from the start of a text, as
// the system's GetPrivateProfileString and GetPrivateProfileInt give them. Pure: text in,
// result out; ReadProfileStringFromText and ReadProfileIntFromText are whole reads over a
// file's text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qz {

class ProfileIndex;

// An integer is read as a text into a buffer of this size: only its first 29 characters
// count.
inline constexpr std::size_t kProfileIntegerBufferSize = 30;

// What a string read puts into a buffer of `buffer_size` characters: the key's value when
// there is one, else the default, cut and unquoted as the reader does.
[[nodiscard]] std::string ProfileStringAsRead(std::optional<std::string_view> value, std::string_view default_value,
                                std::size_t buffer_size);

// What a string read gives when the file could not be opened at all (held without
// sharing, a folder on the way missing): the default, its trailing spaces dropped, cut to
// the buffer, and not unquoted (the reader copies it as it is).
[[nodiscard]] std::string ProfileDefaultWhenUnreadable(std::string_view default_value, std::size_t buffer_size);

// What an integer read gives for the key's value (or its absence): the default when
// there is no value or it reads as empty, else its leading sign and digits (0 without
// digits) with the prefixes "0x", "0o" and "0b", wrapping at 32 bits.
[[nodiscard]] int ProfileIntAsRead(std::optional<std::string_view> value, int default_value);

// An integer as the reader reads a text: control characters and blanks skipped, one sign,
// a base prefix "0x", "0o" or "0b" (lower case only; a plain leading 0 is decimal), then
// the digits up to the first other character. The value wraps around at 32 bits; no
// digits give 0.
[[nodiscard]] int ParseProfileInteger(std::string_view text);

// Whole reads over a file's text (an empty text for a missing file).
[[nodiscard]] std::string ReadProfileStringFromText(std::string_view file_text, std::string_view section,
                                      std::string_view key, std::string_view default_value,
                                      std::size_t buffer_size);
[[nodiscard]] int ReadProfileIntFromText(std::string_view file_text, std::string_view section, std::string_view key,
                           int default_value);

// The same over an indexed text, for the reads of kept files.
[[nodiscard]] std::string ReadProfileString(const ProfileIndex& index, std::string_view section, std::string_view key,
                              std::string_view default_value, std::size_t buffer_size);
[[nodiscard]] int ReadProfileInt(const ProfileIndex& index, std::string_view section, std::string_view key,
                   int default_value);

}  // namespace qz
