/*
 * Keeps registry values in a map keyed by hive, key path and value name, and hands out a lambda
 * that looks them up; a value longer than the caller's max_bytes reads as absent, just as a
 * missing one does.
 */
#include "fake_registry.h"

namespace qz::test {

void FakeRegistry::SetBytes(platform::RegistryHive hive, std::string_view key,
                            std::string_view name, std::string bytes) {
  values_[{hive, std::string(key), std::string(name)}] = std::move(bytes);
}

void FakeRegistry::SetString(platform::RegistryHive hive, std::string_view key,
                             std::string_view name, std::string_view text) {
  // The NUL goes into the stored bytes, so "D:\X" is kept as 5 bytes and counts that way against
  // max_bytes.
  SetBytes(hive, key, name, std::string(text) + '\0');
}

RegistryReader FakeRegistry::Reader() const {
  return [this](platform::RegistryHive hive, std::string_view key, std::string_view name,
                std::size_t max_bytes) -> std::optional<std::string> {
    const auto found = values_.find({hive, std::string(key), std::string(name)});
    if (found == values_.end() || found->second.size() > max_bytes) return std::nullopt;
    return found->second;
  };
}

}  // namespace qz::test
