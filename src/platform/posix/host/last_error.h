// Implements the posix backend's per-thread last error (what platform::LastError() gives)
// and the system error code that stands for each errno value.
#pragma once

#include <cstdint>

#include "platform/files.h"

namespace qz::platform::posix {

// System error codes that the backend sets and the logic never tests (those it tests are
// in platform/files.h).
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorNegativeSeek = 131;
inline constexpr std::uint32_t kErrorBadExeFormat = 193;
inline constexpr std::uint32_t kErrorDirectory = 267;  // "the directory name is invalid"
inline constexpr std::uint32_t kErrorNotOwner = 288;

// Windows keeps the last error per thread (platform/files.h).
using qz::platform::SetLastError;
// Sets the last error from an errno value and returns it.
std::uint32_t SetLastErrorFromErrno(int error_number);

// Sets the last error and gives false: `return Failed(kErrorAccessDenied);`.
inline bool Failed(std::uint32_t code) {
  SetLastError(code);
  return false;
}

// Sets the last error from the errno of the host call that just failed, and gives false.
bool FailedWithErrno();

}  // namespace qz::platform::posix
