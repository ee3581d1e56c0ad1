// The private-profile functions of the system.
#include "platform/profile.h"

#include <windows.h>

#include "platform/fault_injection.h"

// <windows.h> maps WriteProfileString to its ANSI or wide function; ours is a function of
// its own.
#undef WriteProfileString

namespace qz::platform {

// The UINT result is cast back to int, so a negative default such as -1 comes back as -1 when the
// key is missing.
int ReadProfileInt(std::string_view section, std::string_view key, int default_value,
                   std::string_view file) {
  return static_cast<int>(GetPrivateProfileIntA(std::string(section).c_str(),
                                                std::string(key).c_str(), default_value,
                                                std::string(file).c_str()));
}

std::string ReadProfileString(std::string_view section, std::string_view key,
                              std::string_view default_value, std::size_t buffer_size,
                              std::string_view file) {
  // An empty buffer would leave no room for the terminator, so the system is not asked at all.
  if (buffer_size == 0) return {};
  std::string buffer(buffer_size, '\0');
  const DWORD length = GetPrivateProfileStringA(
      std::string(section).c_str(), std::string(key).c_str(), std::string(default_value).c_str(),
      buffer.data(), static_cast<DWORD>(buffer_size), std::string(file).c_str());
  // The length excludes the terminator, so the resize trims the unused nulls; with buffer_size 8
  // and the value "hello", length is 5 and "hello" is returned. A longer value comes back cut to
  // buffer_size - 1 characters.
  buffer.resize(length);
  return buffer;
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        std::string_view file) {
  // An injected fault becomes the last error, and the call fails before the file is touched, as a
  // real failed write would.
  if (const std::optional<std::uint32_t> fault = InjectedFault(FaultOperation::kProfileWrite)) {
    ::SetLastError(*fault);
    return false;
  }
  return WritePrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(),
                                    std::string(value).c_str(),
                                    std::string(file).c_str()) != FALSE;
}

}  // namespace qz::platform
