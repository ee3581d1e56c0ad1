// The maker of main executables: the block and the build record where they were asked
// for, and exactly the base-build sum asked for.
#include <gtest/gtest.h>

#include <string>

#include "apply/build_stamp.h"
#include "format/signed_byte_sum.h"
#include "discovery/base_build.h"
#include "format/installation_data_block.h"
#include "main_executable.h"

namespace qz::fixtures {
namespace {

TEST(MakeMainExecutable, PadsToExactlyTheSumAskedFor) {
  const Bytes body = FillerBytes(5000);
  // The sum the maker gives when no padding is asked for; each target below is reached from it.
  const std::uint32_t unpadded = *BaseBuildSum(
      MakeMainExecutable({.body = body, .block_at = 700, .base_build_sum = std::nullopt}));
  // Targets on both sides by steps of 1, 127, 128 and 129, which straddle what one signed byte
  // holds, plus one 100000 away, so the padding must span many bytes.
  std::vector<std::uint32_t> targets = {unpadded, unpadded + 1, unpadded - 1, unpadded + 127,
                                        unpadded - 128, unpadded + 128, unpadded - 129,
                                        unpadded + 100000};
  // Every known accepted base build is added too, so the fixture can stand for each of them.
  for (const AcceptedBaseBuild& accepted : KnownBaseBuilds()) targets.push_back(accepted.sum);
  for (const std::uint32_t target : targets) {
    SCOPED_TRACE(testing::Message() << std::hex << target);
    const Bytes made =
        MakeMainExecutable({.body = body, .block_at = 700, .base_build_sum = target});
    EXPECT_EQ(BaseBuildSum(made), target);
    // Padding only adds bytes, and the body up to the block at 700 must come through unchanged.
    ASSERT_GE(made.size(), body.size());
    EXPECT_TRUE(std::equal(body.begin(), body.begin() + 700, made.begin()));
  }
}

TEST(MakeMainExecutable, PlacesTheBlockAndTheBuildRecord) {
  const Bytes made = MakeMainExecutable({.body = FillerBytes(3000),
                                         .block_at = 1000,
                                         .installation_data = "|user 1|",
                                         .build_at = 2500,
                                         .build_number = 391,
                                         .base_build_sum = std::nullopt});
  // The block and the record both fit inside the 3000-byte body, so its size stays the same.
  ASSERT_EQ(made.size(), 3000u);
  const std::string block = std::string(kInstallationDataMarker) + "|user 1|";
  EXPECT_EQ(std::string(made.begin() + 1000, made.begin() + 1000 + block.size()), block);
  // The marker and "|user 1|" are followed by zeros up to byte 1256, 256 bytes from the block's
  // start.
  EXPECT_TRUE(std::all_of(made.begin() + 1000 + block.size(), made.begin() + 1256,
                          [](std::uint8_t b) { return b == 0; }));
  const auto record = FormatBuildRecord(391);
  ASSERT_TRUE(record.has_value());
  // The record FormatBuildRecord gives for 391 must stand at byte 2500.
  EXPECT_TRUE(std::equal(record->begin(), record->end(), made.begin() + 2500));
}

TEST(MakeMainExecutable, GrowsTheBodyAndCutsTheDataToTheBlock) {
  const Bytes made = MakeMainExecutable({.body = FillerBytes(100),
                                         .block_at = 400,
                                         .installation_data = std::string(300, 'd'),
                                         .base_build_sum = std::nullopt});
  // The 100-byte body grows to the end of a block placed at 400, with the gap from 100 to 400
  // zero-filled. The marker and 300 bytes of data overfill the block, so its last byte is still
  // data and the rest is cut away.
  ASSERT_EQ(made.size(), 400u + kInstallationDataSize);
  EXPECT_TRUE(std::all_of(made.begin() + 100, made.begin() + 400,
                          [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(made.back(), 'd');
}

}  // namespace
}  // namespace qz::fixtures
