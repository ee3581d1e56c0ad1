// The registry: reading one value of a key, as the installer of the application left it.
//
// Key paths are relative to the hive ("Software\Tormel\Orvane 7\Tools"); key and value
// names match without regard to letter case. HKEY_LOCAL_MACHINE is read in its 32-bit view,
// where the application's installer, a 32-bit program, wrote its values: on 64-bit Windows
// (and in a 64-bit Wine prefix) "Software\..." is then "Software\Wow6432Node\..." of the
// 64-bit view, and a value only the 64-bit view holds is missing. HKEY_CURRENT_USER has one
// view. The posix backend reads Wine's text registry files of its prefix
// (HKEY_LOCAL_MACHINE is <prefix>/system.reg, HKEY_CURRENT_USER <prefix>/user.reg) and
// never writes them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qz::platform {

enum class RegistryHive { kLocalMachine, kCurrentUser };

// Reads a value of a key, opened for querying values only. The value's size is asked for
// first without reading it: a value larger than `max_bytes` counts as missing; one of
// exactly `max_bytes` is read. The bytes come as the system's ANSI read gives them,
// whatever the value's type: a string value (plain, expandable or multi-string) in the
// ANSI code page with its terminating NUL when the stored data has one, any other type as
// it is stored (a DWORD as 4 bytes, little-endian). An empty value name reads the key's
// default value. Nothing when the key or the value does not exist.
[[nodiscard]] std::optional<std::string> ReadRegistryValue(RegistryHive hive, std::string_view key_path,
                                             std::string_view value_name,
                                             std::size_t max_bytes);

}  // namespace qz::platform
