// The shape of every handle the contracts hand out: a value that only the backend that made
// it understands, and the one value that means "none". A plain value: copying it copies the
// name of the thing, not the thing; nothing closes itself.
#pragma once

#include <cstdint>

namespace qz::platform {

// Tag keeps the kinds of handle apart (a file is never a mutex); kInvalid is the value that
// stands for no handle, the one the backends' own failures give.
template <typename Tag, std::intptr_t kInvalid>
class OpaqueHandle {
 public:
  OpaqueHandle() = default;
  explicit OpaqueHandle(std::intptr_t value) : value_(value) {}
  [[nodiscard]] bool valid() const { return value_ != kInvalid; }
  [[nodiscard]] std::intptr_t value() const { return value_; }
  bool operator==(const OpaqueHandle&) const = default;

 private:
  std::intptr_t value_ = kInvalid;
};

}  // namespace qz::platform
