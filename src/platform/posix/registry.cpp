// Implements platform/registry.h, the registry service: values are read from Wine's text
// registry files in the prefix, HKEY_LOCAL_MACHINE from "system.reg" and
// HKEY_CURRENT_USER from "user.reg". The files are only read; Wine writes them back
// lazily, so values that a Wine program has just set may not be in them yet. They are the
// machine's files, not files of the logic: no Windows program opens them, so they are read
// through the host calls without share modes (a handle on them must not hide the registry).
// HKEY_LOCAL_MACHINE\Software is read in its 32-bit view, as the Windows build reads it.
#include "platform/registry.h"

#include "platform/posix/host/host_calls.h"
#include "platform/posix/host/host_paths.h"
#include "platform/posix/parsers/ansi_code_page.h"
#include "format/ascii.h"
#include "platform/posix/parsers/registry_text.h"

namespace qz::platform {

namespace {

std::string HiveFile(RegistryHive hive) {
  return posix::PrefixFolder() +
         (hive == RegistryHive::kLocalMachine ? "/system.reg" : "/user.reg");
}

// The key that a 64-bit program reads when it opens `key_path` of the hive in the 32-bit
// view, where the application's 32-bit installer wrote. In a 64-bit prefix Wine keeps that
// view of HKEY_LOCAL_MACHINE\Software under Software\Wow6432Node, as 64-bit Windows does,
// and system.reg holds it there; the rest of the machine hive, and HKEY_CURRENT_USER\Software
// (one view for both), are not redirected. A 32-bit prefix ("#arch=win32") has one view.
std::string KeyInThirtyTwoBitView(RegistryHive hive, std::string_view key_path,
                                  std::string_view file_text) {
  constexpr std::string_view kRedirectedKey = "Software";
  constexpr std::string_view kThirtyTwoBitKey = "Wow6432Node";
  const auto first_name = [](std::string_view path) { return path.substr(0, path.find('\\')); };
  const std::string_view top = first_name(key_path);
  if (hive != RegistryHive::kLocalMachine || !EqualsIgnoreAsciiCase(top, kRedirectedKey) ||
      file_text.find("\n#arch=win32") != std::string_view::npos) {
    return std::string(key_path);
  }
  const std::string_view below =
      top.size() < key_path.size() ? key_path.substr(top.size() + 1) : std::string_view();
  // A path that already names the 32-bit view's key is not sent into it twice.
  if (EqualsIgnoreAsciiCase(first_name(below), kThirtyTwoBitKey)) return std::string(key_path);
  return std::string(top) + "\\" + std::string(kThirtyTwoBitKey) + "\\" + std::string(below);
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
  const auto stored = posix::FindRegistryValue(
      *file_text, KeyInThirtyTwoBitView(hive, key_path, *file_text), value_name);
  if (!stored) return std::nullopt;
  std::string bytes = AsAnsiReadGivesIt(*stored);
  // The size asked for first is the size of what the read gives; a value that does not
  // fit the caller's buffer counts as missing.
  if (bytes.size() > max_bytes) return std::nullopt;
  return bytes;
}

}  // namespace qz::platform
