// Implements platform/registry.h, the registry service: values are read from Wine's text
// registry files in the prefix, HKEY_LOCAL_MACHINE from "system.reg" and
// HKEY_CURRENT_USER from "user.reg". The files are only read; Wine writes them back
// lazily, so values that a Wine program has just set may not be in them yet. They are the
// machine's files, not files of the logic: no Windows program opens them, so they are read
// through the host calls without share modes (a handle on them must not hide the registry).
#include "platform/registry.h"

#include "platform/posix/host/host_calls.h"
#include "platform/posix/host/host_paths.h"
#include "platform/posix/parsers/ansi_code_page.h"
#include "platform/posix/parsers/registry_text.h"

namespace qz::platform {

namespace {

std::string HiveFile(RegistryHive hive) {
  return posix::PrefixFolder() +
         (hive == RegistryHive::kLocalMachine ? "/system.reg" : "/user.reg");
}

// The ANSI registry functions hand out the three string types converted from the UTF-16
// that the registry keeps to the ANSI code page, one byte per character (so a terminated
// string comes with its NUL); every other type comes as it is stored.
std::string AsAnsiReadGivesIt(const posix::StoredRegistryValue& value) {
  switch (value.type) {
    case posix::kRegistryString:
    case posix::kRegistryExpandString:
    case posix::kRegistryMultiString:
      return posix::Utf16LeToAnsi(value.data);
    default:
      return value.data;
  }
}

}  // namespace

std::optional<std::string> ReadRegistryValue(RegistryHive hive, std::string_view key_path,
                                             std::string_view value_name,
                                             std::size_t max_bytes) {
  const auto file_text = posix::host::ReadWholeFile(HiveFile(hive));
  if (!file_text) return std::nullopt;
  const auto stored = posix::FindRegistryValue(*file_text, key_path, value_name);
  if (!stored) return std::nullopt;
  std::string bytes = AsAnsiReadGivesIt(*stored);
  // The size asked for first is the size of what the read gives; a value that does not
  // fit the caller's buffer counts as missing.
  if (bytes.size() > max_bytes) return std::nullopt;
  return bytes;
}

}  // namespace qz::platform
