// SZDD decoders written by others, as references for our encoder: libmspack and the
// msexpand tool natively; none in the Windows build, whose platform LZ library is already
// the system's own.
#pragma once

#include <cstdint>
#include <vector>

namespace qz::test {

// Expects every reference decoder to read `compressed` back as `data`, with the header's
// length and missing character. A reference that is not installed fails the test.
void ExpectReferenceDecodersRead(const std::vector<std::uint8_t>& compressed,
                                 const std::vector<std::uint8_t>& data, char missing_char);

}  // namespace qz::test
