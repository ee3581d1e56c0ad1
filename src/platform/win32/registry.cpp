// Implements the win32 specific portion of the registry service: the system's ANSI
// registry functions.
#include "platform/registry.h"

#include <windows.h>

namespace qz::platform {

namespace {

HKEY RootKey(RegistryHive hive) {
  return hive == RegistryHive::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// The application's installer is a 32-bit program: on 64-bit Windows the system kept what
// it wrote under HKEY_LOCAL_MACHINE\Software in the 32-bit view (Software\Wow6432Node),
// which a 64-bit program reads only when it asks for that view. HKEY_CURRENT_USER\Software
// is one view for both, so its keys are opened as they are. On 32-bit Windows the flag is
// ignored.
REGSAM ViewOf(RegistryHive hive) {
  return hive == RegistryHive::kLocalMachine ? KEY_WOW64_32KEY : 0;
}

// Closes the key on every way out.
class OpenKey {
 public:
  OpenKey(RegistryHive hive, const std::string& path) {
    opened_ = RegOpenKeyExA(RootKey(hive), path.c_str(), 0, KEY_QUERY_VALUE | ViewOf(hive),
                            &key_) == ERROR_SUCCESS;
  }
  ~OpenKey() {
    if (opened_) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;

  bool opened() const { return opened_; }
  HKEY key() const { return key_; }

 private:
  HKEY key_{};
  bool opened_ = false;
};

}  // namespace

std::optional<std::string> ReadRegistryValue(RegistryHive hive, std::string_view key_path,
                                             std::string_view value_name,
                                             std::size_t max_bytes) {
  const OpenKey key(hive, std::string(key_path));
  if (!key.opened()) return std::nullopt;
  const std::string name(value_name);

  // With no buffer the query gives the size alone; for a string it is the size of the
  // ANSI text that a read would give, its terminator included.
  DWORD size = 0;
  if (RegQueryValueExA(key.key(), name.c_str(), nullptr, nullptr, nullptr, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  if (size > max_bytes) return std::nullopt;

  // The read is given the caller's length, as the size probe only decided whether the
  // value fits.
  std::string bytes(max_bytes, '\0');
  DWORD length = static_cast<DWORD>(max_bytes);
  if (RegQueryValueExA(key.key(), name.c_str(), nullptr, nullptr,
                       reinterpret_cast<BYTE*>(bytes.data()), &length) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

}  // namespace qz::platform
