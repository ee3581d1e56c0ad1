// Expanding a staged chunk: only a complete expansion counts, and only it consumes the
// chunk.
#include <gtest/gtest.h>

#include "apply/expand.h"
#include "platform/files.h"
#include "scratch_folder.h"
#include "szdd_encoder.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;

Bytes Sample() {
  Bytes bytes;
  for (int i = 0; i < 50000; ++i) bytes.push_back(static_cast<std::uint8_t>("orvane "[i % 7] + i / 5000));
  return bytes;
}

TEST(ExpandFile, ExpandsAChunkAndLeavesItToTheCaller) {
  ScratchFolder folder;
  const Bytes chunk = szdd::EncodeSzdd(Sample());
  WriteBytes(folder / "temp2.cab", chunk);
  EXPECT_EQ(ExpandedSize(chunk), Sample().size());
  EXPECT_EQ(ExpandFile(folder / "temp2.cab", folder / "out.bin", ExpandedSize(chunk)), ExpandResult::kDone);
  EXPECT_EQ(ReadBytes(folder / "out.bin"), Sample());
  EXPECT_EQ(ReadBytes(folder / "temp2.cab"), chunk);

  // A file that is not compressed is copied as it stands, and so is one that has the
  // magic but not the whole header.
  const Bytes plain = {'n', 'o', 't', ' ', 's', 'z', 'd', 'd'};
  const Bytes cut_header(chunk.begin(), chunk.begin() + 13);
  for (const Bytes& bytes : {plain, cut_header}) {
    WriteBytes(folder / "plain.cab", bytes);
    EXPECT_EQ(ExpandedSize(bytes), bytes.size());
    EXPECT_EQ(ExpandFile(folder / "plain.cab", folder / "plain.out", ExpandedSize(bytes)), ExpandResult::kDone);
    EXPECT_EQ(ReadBytes(folder / "plain.out"), bytes);
  }
}

TEST(ExpandFile, AnIncompleteExpansionKeepsTheChunk) {
  const Bytes whole = szdd::EncodeSzdd(Sample());
  Bytes truncated(whole.begin(), whole.end() - 100);
  Bytes overstated = whole;
  overstated[10] += 1;  // the header declares one byte more than the data holds
  for (const Bytes& chunk : {truncated, overstated}) {
    ScratchFolder folder;
    WriteBytes(folder / "temp2.cab", chunk);
    EXPECT_EQ(ExpandFile(folder / "temp2.cab", folder / "out.bin", ExpandedSize(chunk)), ExpandResult::kIncomplete);
    EXPECT_EQ(ReadBytes(folder / "temp2.cab"), chunk);
  }
}

TEST(ExpandFile, ReportsWhatCouldNotBeOpened) {
  ScratchFolder folder;
  // A missing chunk leaves the destination behind, created and empty.
  EXPECT_EQ(ExpandFile(folder / "temp9.cab", folder / "out.bin", 0), ExpandResult::kSourceUnreadable);
  EXPECT_EQ(ReadBytes(folder / "out.bin"), Bytes{});

  WriteBytes(folder / "temp2.cab", szdd::EncodeSzdd(Sample()));
  EXPECT_EQ(ExpandFile(folder / "temp2.cab", folder / "no such folder\\out.bin", Sample().size()), ExpandResult::kCannotCreate);
  EXPECT_TRUE(pf::PathExists(folder / "temp2.cab"));
}

}  // namespace
}  // namespace qz::test
