// The Windows build's reference decoders: none beyond the system's LZ library, which the
// suites already read through the platform layer.
#include "reference_decoders.h"

namespace qz::test {

void ExpectReferenceDecodersRead(const std::vector<std::uint8_t>&, const std::vector<std::uint8_t>&,
                                 char) {}

}  // namespace qz::test
