#include "format/base_build_sum.h"

#include "format/installation_data_block.h"
#include "format/signed_byte_sum.h"

namespace qz {

std::optional<std::uint32_t> BaseBuildSum(std::span<const std::uint8_t> bytes) {
  const auto marker = FindInstallationDataMarker(bytes.data(), bytes.size());
  if (!marker || bytes.size() - *marker < kInstallationDataSize) return std::nullopt;
  // The same sum as over a copy with the template laid over the block, without the copy.
  SignedByteSum sum;
  sum.Add(bytes.first(*marker));
  sum.Add(VerificationTemplate());
  sum.Add(bytes.subspan(*marker + kInstallationDataSize));
  return sum.value();
}

}  // namespace qz
