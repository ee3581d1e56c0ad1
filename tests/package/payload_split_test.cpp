// The payload split: each record into its own chunk file, straight from the payload's
// bytes, a malformed payload stopped before anything past its end is read, and a chunk
// whose write falls short removed.
#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "package/package_constants.h"
#include "package/payload_split.h"
#include "package_test_support.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "recording_ui.h"
#include "scratch_folder.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;

const ShownMessage kReadingError{"Orvane Patch", "Error reading main File", pf::MessageStyle::kOk};
const ShownMessage kCreatingError{"Orvane Patch", "Error creating temp File", pf::MessageStyle::kOk};
const ShownMessage kWritingError{"Orvane Patch", "Error writting temp File", pf::MessageStyle::kOk};
const ShownMessage kOpeningError{"Orvane Patch", "Error Opening main File", pf::MessageStyle::kOk};

Bytes Sized(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

class PayloadSplitTest : public ::testing::Test {
 protected:
  bool Split(std::span<const std::uint8_t> payload, const std::string& folder) {
    return SplitPayloadBytes(payload, folder, staged, progress, move_bar);
  }
  bool SplitResource(pf::DataResource payload) {
    return SplitPayload(payload, work.path(), staged, progress, move_bar);
  }

  // The chunk files temp2.cab, temp3.cab ... hold `chunks`, and there is no next one.
  void ExpectChunks(const std::vector<Bytes>& chunks) const {
    for (std::size_t k = 0; k < chunks.size(); ++k) {
      EXPECT_EQ(ReadBytes(ChunkPath(work.path(), static_cast<int>(k))), chunks[k]) << "chunk " << k;
    }
    EXPECT_FALSE(pf::PathExists(ChunkPath(work.path(), static_cast<int>(chunks.size()))));
  }

  // The split leaves the current entry at 0 and the package's chunk total as the total.
  void ExpectProgressAtRest() const {
    EXPECT_EQ(progress.current_entry.get(), 0);
    EXPECT_EQ(progress.total_entries.get(), kPackageChunkTotal);
  }

  ScratchFolder work;
  StagedFiles staged;
  ProgressState progress;
  // Every position the split moved the bar to, in order.
  std::vector<int> bar;
  const MoveProgressBarTo move_bar = [this](int position) { bar.push_back(position); };
};

struct SplitCase {
  std::string name;
  Bytes payload;
  bool split;
  std::vector<Bytes> chunks;  // the chunk files written, in order
  std::vector<ShownMessage> shown;
  std::optional<pf::Fault> fault = {};  // armed for the split
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

std::vector<SplitCase> SplitCases() {
  const Bytes first = ToBytes("SZDD first record");
  const Bytes large = Sized(70000, 3);
  return {
      {"RecordsOfEverySize", Concat({Record(first), Record({}), Record(large)}), true,
       {first, {}, large}, {}},
      {"EmptyPayload", {}, true, {}, {}},
      // Malformed payloads stop at the record that does not fit; earlier chunks stay.
      {"LengthFieldCutShort", Concat({Record(first), Bytes{5, 0, 0}}), false, {first},
       {kReadingError}},
      {"LengthRunsPastTheEnd", Concat({Record(first), LittleEndian32(10), ToBytes("12345")}),
       false, {first}, {kReadingError}},
      {"LengthThatWouldWrapAround", Concat({LittleEndian32(0xFFFFFFFF), ToBytes("x")}),
       false, {}, {kReadingError}},
      // A write that falls short (a full disk) leaves no part of its chunk.
      {"AWriteThatFallsShort", Concat({Record(first), Record(large), Record(first)}), false, {first},
       {kWritingError}, pf::Fault{.operation = pf::FaultOperation::kWrite, .nth = 2, .mode = pf::FaultMode::kPartial}},
  };
}

class SplitBytesTest : public PayloadSplitTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitBytesTest, WritesEachRecordIntoItsChunk) {
  const SplitCase& c = GetParam();
  if (c.fault) pf::ArmFault(*c.fault);
  EXPECT_EQ(Split(c.payload, work.path()), c.split);
  pf::DisarmFaults();
  ExpectChunks(c.chunks);
  // The bar moves one step per chunk written.
  std::vector<int> steps(c.chunks.size());
  std::iota(steps.begin(), steps.end(), 1);
  EXPECT_EQ(bar, steps);
  EXPECT_EQ(RecordingUi::Shown(), c.shown);
  ExpectProgressAtRest();
}

INSTANTIATE_TEST_SUITE_P(Payloads, SplitBytesTest, ::testing::ValuesIn(SplitCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(PayloadSplitTest, AnExistingChunkIsReplacedWhole) {
  WriteBytes(ChunkPath(work.path(), 0), Sized(5000, 1));
  EXPECT_TRUE(Split(Record(ToBytes("short")), work.path()));
  ExpectChunks({ToBytes("short")});
}

TEST_F(PayloadSplitTest, AChunkThatCannotBeCreatedStopsTheSplit) {
  // A folder in the way of temp3.cab: the first chunk is written, the split stops at the
  // second and never reaches the third.
  ASSERT_EQ(pf::CreateFolder(work / "temp3.cab"), 0u);
  const Bytes payload = Concat({Record(ToBytes("one")), Record(ToBytes("two")), Record(ToBytes("three"))});
  EXPECT_FALSE(Split(payload, work.path()));
  EXPECT_EQ(ReadText(ChunkPath(work.path(), 0)), "one");
  EXPECT_FALSE(pf::PathExists(ChunkPath(work.path(), 2)));
  EXPECT_EQ(RecordingUi::Shown(), std::vector<ShownMessage>{kCreatingError});
  ExpectProgressAtRest();

  // A work folder that does not exist fails at the first chunk.
  RecordingUi::Reset();
  EXPECT_FALSE(Split(payload, work / "missing\\"));
  EXPECT_EQ(RecordingUi::Shown(), std::vector<ShownMessage>{kCreatingError});
}

TEST_F(PayloadSplitTest, SplitsTheEmbeddedPayload) {
  EXPECT_TRUE(SplitResource(pf::FindDataResource(1002)));
  EXPECT_TRUE(RecordingUi::Shown().empty());
  ExpectProgressAtRest();

  // One chunk per record: put back together with their lengths, the chunks are the payload
  // again. The package's chunk total is their number plus one.
  Bytes joined;
  int chunks = 0;
  for (; pf::PathExists(ChunkPath(work.path(), chunks)); ++chunks) {
    const Bytes chunk = ReadBytes(ChunkPath(work.path(), chunks));
    joined = Concat({joined, Record(chunk)});
  }
  EXPECT_EQ(joined, EmbeddedResource(1002));
  EXPECT_EQ(chunks + 1, kPackageChunkTotal);
}

TEST_F(PayloadSplitTest, AMissingPayloadIsReported) {
  // Staging found no payload resource.
  EXPECT_FALSE(SplitResource(pf::DataResource()));
  EXPECT_EQ(RecordingUi::Shown(), std::vector<ShownMessage>{kOpeningError});
  ExpectProgressAtRest();
  ExpectChunks({});
}

}  // namespace
}  // namespace qz::test
