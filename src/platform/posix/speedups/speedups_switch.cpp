// The switch of the posix backend's speed-ups (speedups_switch.h).
#include "platform/posix/speedups/speedups_switch.h"

#include <cstdlib>
#include <string_view>

#include "format/ascii.h"

namespace qz::platform::posix {

bool SpeedupsOnFor(const char* value) {
  return value == nullptr || !EqualsIgnoreAsciiCase(std::string_view(value), "off");
}

bool SpeedupsOn() {
  static const bool on = SpeedupsOnFor(std::getenv("QZ_POSIX_CACHES"));
  return on;
}

}  // namespace qz::platform::posix
