// Profile (INI) files: the Windows private-profile functions the package files are read
// and written through.
//
// Section and key names match without regard to letter case; blanks around names and
// values are dropped; a missing file reads as empty.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qz::platform {

// Reads an integer: its leading sign and digits. The default when the key (or the file)
// is missing or its value is empty.
[[nodiscard]] int ReadProfileInt(std::string_view section, std::string_view key, int default_value,
                   std::string_view file);

// Reads a text into a buffer of `buffer_size` characters: the value cut to
// buffer_size - 1 characters, or the default (cut the same way) when the key is missing.
[[nodiscard]] std::string ReadProfileString(std::string_view section, std::string_view key,
                              std::string_view default_value, std::size_t buffer_size,
                              std::string_view file);

// Writes a value: replaced in place when the key exists, added at the end of its section
// when not, and the section added after the existing content when it is missing. Lines
// end with CR LF. False when the file could not be written.
[[nodiscard]] bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        std::string_view file);

}  // namespace qz::platform
