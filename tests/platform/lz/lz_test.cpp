// The LZ expansion library on both backends. Under Wine the system's library reads the
// files our encoder writes, which holds the encoder to the format; natively the same
// cases hold the decoder of the emulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "lz_fixtures.h"
#include "platform/files.h"
#include "platform/lz.h"
#include "scratch_folder.h"
#include "szdd_encoder.h"

namespace qz::platform {
namespace {

using test::Bytes;
using test::ExecutableLike;
using test::RandomBytes;
using test::Repeat;
using test::ScratchFolder;
using test::ToBytes;
using test::WriteBytes;

// The updater reads chunks in 32000-byte steps; odd sizes cut items and groups anywhere.
constexpr int kUpdaterReadSize = 32000;
const int kReadSizes[] = {kUpdaterReadSize, 4093, 7, 1};

struct Expansion {
  Bytes bytes;
  int final_result = 0;  // what the read that ended the loop gave
};

// Reads a handle to its end in steps of `read_size`, as the updater's copy loop does.
Expansion ReadToEnd(int handle, int read_size) {
  Expansion expansion;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(read_size));
  for (;;) {
    const int count = LzRead(handle, buffer.data(), read_size);
    if (count <= 0) {
      expansion.final_result = count;
      return expansion;
    }
    EXPECT_LE(count, read_size);
    expansion.bytes.insert(expansion.bytes.end(), buffer.begin(), buffer.begin() + count);
  }
}

// Opens, reads to the end and closes; fails the test when the file does not open.
Bytes Expand(const std::string& path, int read_size = kUpdaterReadSize) {
  const int handle = LzOpenRead(path);
  EXPECT_GT(handle, 0) << path;
  if (handle <= 0) return {};
  Expansion expansion = ReadToEnd(handle, read_size);
  EXPECT_EQ(expansion.final_result, 0);
  std::uint8_t byte = 0;
  EXPECT_EQ(LzRead(handle, &byte, 1), 0) << "a read after the end";
  LzClose(handle);
  return expansion.bytes;
}

Bytes Encode(const Bytes& data) { return szdd::EncodeSzdd(data); }

// An SZDD header with the given length field, followed by hand-made item bytes.
Bytes SzddFile(std::uint32_t length, std::initializer_list<std::uint8_t> items) {
  Bytes file = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, 'A', '_'};
  for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<std::uint8_t>(length >> shift));
  file.insert(file.end(), items);
  return file;
}

struct RoundTripCase {
  std::string name;
  Bytes data;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

std::vector<RoundTripCase> RoundTripCases() {
  Bytes far_repeat = RandomBytes(4000, 3);  // repeated just under a window apart
  const Bytes copy = far_repeat;
  far_repeat.insert(far_repeat.end(), copy.begin(), copy.end());
  return {
      {"Empty", {}},
      {"OneByte", {'x'}},
      {"RunLongerThanALongestMatch", Bytes(1000, 'a')},
      // Blanks at the start match the window's initial blanks; the blank position just
      // behind the first write is read before it is overwritten.
      {"BlanksFromTheInitialWindow", ToBytes("                    hello       hello")},
      {"BlankRunPastTheWindow", Bytes(5000, ' ')},
      {"ShortPeriodRepeats", Repeat("abcdefg", 3000)},
      {"MatchesAWindowBack", far_repeat},
      {"Random100k", RandomBytes(100 * 1024, 1)},
      {"ExecutableLike1M", ExecutableLike(1024 * 1024)},
  };
}

class LzRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(LzRoundTripTest, ReadsBackWhatWasEncoded) {
  const RoundTripCase& c = GetParam();
  ScratchFolder folder;
  const std::string path = folder / "chunk.cab";
  WriteBytes(path, Encode(c.data));
  for (int read_size : kReadSizes) {
    if (read_size == 1 && c.data.size() > 200 * 1024) continue;  // a million reads prove nothing more
    SCOPED_TRACE("reads of " + std::to_string(read_size));
    EXPECT_EQ(Expand(path, read_size), c.data);
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, LzRoundTripTest, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto& info) { return info.param.name; });

TEST(SzddEncoderTest, WritesTheHeader) {
  const Bytes data(70000, 'z');
  const Bytes file = szdd::EncodeSzdd(data, 'l');
  ASSERT_GE(file.size(), 14u);
  const Bytes header(file.begin(), file.begin() + 14);
  EXPECT_EQ(header, (Bytes{'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, 'A', 'l', 0x70, 0x11, 0x01, 0x00}));
}

TEST(SzddEncoderTest, Compresses) {
  EXPECT_LT(Encode(ExecutableLike(1024 * 1024)).size(), 1024u * 1024 / 2);
  // A run costs a two-byte match per 18 bytes, plus the control bytes.
  EXPECT_LT(Encode(Bytes(18000, 0)).size(), 18000u / 8);
  // Random data grows by one control byte in eight literals, not more.
  EXPECT_LE(Encode(RandomBytes(80000, 2)).size(), 14 + 80000 + 80000 / 8);
}

// Files the decoder must take as they come: hand-made streams, each checked against the
// system's library under Wine.
struct StreamCase {
  std::string name;
  Bytes file;
  Bytes expected;
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

std::vector<StreamCase> StreamCases() {
  const Bytes plain = ToBytes("plain text, not compressed");
  Bytes bad_mode = SzddFile(5, {0xFF, 'h', 'e', 'l', 'l', 'o'});
  bad_mode[8] = 'B';
  const Bytes short_header(bad_mode.begin(), bad_mode.begin() + 10);
  return {
      // The data ends where the file ends, whatever the header's length says.
      {"LengthAsStored", SzddFile(5, {0xFF, 'h', 'e', 'l', 'l', 'o'}), ToBytes("hello")},
      {"LengthLongerThanTheData", SzddFile(10, {0xFF, 'h', 'e', 'l', 'l', 'o'}), ToBytes("hello")},
      {"LengthShorterThanTheData", SzddFile(3, {0xFF, 'h', 'e', 'l', 'l', 'o'}), ToBytes("hello")},
      {"HeaderOnly", SzddFile(5, {}), {}},
      {"ControlByteOnly", SzddFile(0, {0xFF}), {}},
      // A match cut off by the end of the file is dropped.
      {"CutInsideAMatch", SzddFile(4, {0x01, 'A', 0x05}), ToBytes("A")},
      {"CutBeforeAMatch", SzddFile(4, {0x00, 0x41}), {}},
      // Position 0xFF0 with length 18: the initial blanks.
      {"MatchOfInitialBlanks", SzddFile(18, {0x00, 0xF0, 0xFF}), Bytes(18, ' ')},
      // The same position after one literal: the match starts at the byte just written and
      // repeats it as it goes.
      {"MatchOverlappingItsOutput", SzddFile(19, {0x01, 'A', 0xF0, 0xFF}), Bytes(19, 'A')},
      // Without the whole header, magic and mode 'A', a file is read as it stands.
      {"NoMagic", plain, plain},
      {"EmptyFile", {}, {}},
      {"UnknownMode", bad_mode, bad_mode},
      {"HeaderCutShort", short_header, short_header},
  };
}

class LzStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(LzStreamTest, ReadsAsTheSystemLibrary) {
  const StreamCase& c = GetParam();
  ScratchFolder folder;
  const std::string path = folder / "file.bin";
  WriteBytes(path, c.file);
  EXPECT_EQ(Expand(path), c.expected);
  EXPECT_EQ(Expand(path, 2), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Files, LzStreamTest, ::testing::ValuesIn(StreamCases()),
                         [](const auto& info) { return info.param.name; });

TEST(LzOpenTest, MissingFileFails) {
  ScratchFolder folder;
  EXPECT_LE(LzOpenRead(folder / "missing.cab"), 0);
  EXPECT_LE(LzOpenRead(folder / "no folder\\missing.cab"), 0);
}

// A missing file is looked for under its compressed name: the text after the name's first
// dot gets its last character replaced by "_", or "_" appended when it is shorter than
// three characters; a name without a dot gets "._".
TEST(LzOpenTest, MissingFileIsLookedForUnderItsCompressedName) {
  const struct {
    const char* asked;
    const char* stored;
  } kNames[] = {{"setup.exe", "setup.ex_"}, {"notes.tx", "notes.tx_"}, {"readme", "readme._"},
                {"a.b.cdef", "a.b.cde_"}};
  ScratchFolder folder;
  const Bytes data = ToBytes("expanded under the compressed name");
  for (const auto& name : kNames) {
    SCOPED_TRACE(name.asked);
    WriteBytes(folder / name.stored, Encode(data));
    EXPECT_EQ(Expand(folder / name.asked), data);
  }
  // Only when the file itself is missing.
  WriteBytes(folder / "setup.exe", ToBytes("the file itself"));
  EXPECT_EQ(Expand(folder / "setup.exe"), ToBytes("the file itself"));
}

// The library opens a file as OpenFile does for reading: sharing reading and writing. A
// handle that denies reading keeps the file out; the library then tries the compressed
// name, as for a missing file, so the last error is that open's (file not found) and a
// file under the compressed name is read instead. While the expansion handle is open, it
// keeps out an open that denies reading and a deletion.
TEST(LzSharingTest, FileAndExpansionHandleKeepEachOtherOut) {
  ScratchFolder folder;
  const std::string path = folder / "chunk.bin";
  WriteBytes(path, Encode(ToBytes("expanded")));
  const FileHandle held = OpenFile(path, OpenMode::kReadExclusiveExisting);
  ASSERT_TRUE(held.valid());
  EXPECT_LE(LzOpenRead(path), 0);
  EXPECT_EQ(LastError(), kErrorFileNotFound);
  WriteBytes(folder / "chunk.bi_", Encode(ToBytes("compressed name")));
  EXPECT_EQ(Expand(path), ToBytes("compressed name"));
  EXPECT_TRUE(CloseFile(held));

  const FileHandle sharing_reading = OpenFile(path, OpenMode::kReadWriteShareReadExisting);
  ASSERT_TRUE(sharing_reading.valid());
  const int handle = LzOpenRead(path);
  ASSERT_GT(handle, 0) << "a handle that shares reading lets the library in";
  EXPECT_TRUE(CloseFile(sharing_reading));
  EXPECT_FALSE(OpenFile(path, OpenMode::kReadExclusiveExisting).valid());
  EXPECT_EQ(LastError(), kErrorSharingViolation);
  EXPECT_FALSE(DeleteFile(path));
  EXPECT_EQ(LastError(), kErrorSharingViolation);
  EXPECT_EQ(Expand(path), ToBytes("expanded")) << "a second expansion handle shares the file";
  LzClose(handle);
  EXPECT_TRUE(DeleteFile(path));
}

TEST(LzHandleTest, SeveralFilesOpenAtOnce) {
  ScratchFolder folder;
  std::vector<Bytes> contents = {ExecutableLike(70000), RandomBytes(50000, 9), ToBytes("plain")};
  std::vector<int> handles;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const std::string path = folder / ("file" + std::to_string(i));
    WriteBytes(path, i + 1 < contents.size() ? Encode(contents[i]) : contents[i]);
    handles.push_back(LzOpenRead(path));
    ASSERT_GT(handles.back(), 0);
  }
  std::vector<int> sorted = handles;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "distinct";

  // Interleaved reads: each handle keeps its own place.
  std::vector<Bytes> read(contents.size());
  std::vector<std::uint8_t> buffer(997);
  for (bool progress = true; progress;) {
    progress = false;
    for (std::size_t i = 0; i < contents.size(); ++i) {
      const int count = LzRead(handles[i], buffer.data(), static_cast<int>(buffer.size()));
      if (count > 0) {
        read[i].insert(read[i].end(), buffer.begin(), buffer.begin() + count);
        progress = true;
      }
    }
  }
  for (std::size_t i = 0; i < contents.size(); ++i) {
    EXPECT_EQ(read[i], contents[i]) << "file " << i;
    LzClose(handles[i]);
  }
  EXPECT_LT(LzRead(handles[0], buffer.data(), 10), 0) << "a closed handle";
}

// The worker thread expands chunks while the main thread uses the library as well.
TEST(LzHandleTest, TwoThreadsExpandAtOnce) {
  ScratchFolder folder;
  const Bytes first = ExecutableLike(600 * 1024);
  const Bytes second = RandomBytes(300 * 1024, 5);
  WriteBytes(folder / "first.cab", Encode(first));
  WriteBytes(folder / "second.cab", Encode(second));
  Bytes from_worker;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) from_worker = Expand(folder / "first.cab");
  });
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Expand(folder / "second.cab", 4093), second);
  worker.join();
  EXPECT_EQ(from_worker, first);
}

}  // namespace
}  // namespace qz::platform
