// The installed folders: where the application's files live, from the registry values
// that its installer left behind.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/update_folders.h"
#include "platform/registry.h"

namespace qz {

// Reads one registry value the way platform::ReadRegistryValue does; the folder discovery
// and the base-build verification read through it, so that tests can stand in for the
// machine's registry.
using RegistryReader = std::function<std::optional<std::string>(
    platform::RegistryHive hive, std::string_view key_path, std::string_view value_name,
    std::size_t max_bytes)>;

// The buffer that a registry value is read into.
inline constexpr std::size_t kRegistryValueBufferSize = 1024;

// Reads a string value as a buffer of `buffer_size` bytes holds it. A value larger than
// the buffer counts as missing. The text is the value's bytes up to the first NUL, or all
// of them when the installer stored the string without its terminator; a text that would
// leave the buffer no room for a terminator (longer than buffer_size - 1 characters)
// counts as missing too. Nothing when the key or the value does not exist.
[[nodiscard]] std::optional<std::string> ReadRegistryString(
    platform::RegistryHive hive, std::string_view key_path, std::string_view value_name,
    std::size_t buffer_size, const RegistryReader& read_value = platform::ReadRegistryValue);

// Fills the installed folders: the Tools, User, Help, Filters,
// Template and Dictionaries folders from the registry, each read from
// HKEY_LOCAL_MACHINE first and from HKEY_CURRENT_USER when that has no usable value, then
// the application folder and the five folders named after it. True when the Tools, User
// and Filters values were read and the User folder is not empty. The work and backup
// folders are left as they are.
[[nodiscard]] bool DiscoverFolders(UpdateFolders& folders,
                     const RegistryReader& read_value = platform::ReadRegistryValue);

}  // namespace qz
