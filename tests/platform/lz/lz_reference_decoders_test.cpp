// Our encoder's files read by SZDD decoders written by others: libmspack and the msexpand
// tool (package mscompress, which tools/install-dependencies installs: a machine without
// it fails here rather than passing unchecked). Host files only; this part runs natively.
#include <gtest/gtest.h>
#include <mspack.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lz_fixtures.h"
#include "szdd_encoder.h"

namespace qz::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// One input to encode; its name becomes the test's suffix.
struct Sample {
  std::string name;
  Bytes data;
};

// Lets gtest print a failing sample by its name rather than its bytes.
void PrintTo(const Sample& sample, std::ostream* out) { *out << sample.name; }

// Empty and OneByte cover the zero-length and one-byte edges; the names must be unique and fit
// gtest's name rules, since they become test names.
std::vector<Sample> Samples() {
  return {
      {"Empty", {}},
      {"OneByte", {'x'}},
      {"LeadingBlanks", Repeat(" ", 40)},
      {"ShortPeriodRepeats", Repeat("abcdefg", 3000)},
      {"Random100k", RandomBytes(100 * 1024, 1)},
      {"ExecutableLike1M", ExecutableLike(1024 * 1024)},
  };
}

void WriteHostFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // An ASSERT in a helper ends only the helper, so SetUp goes on after a failed write and the test
  // fails later on the compare.
  ASSERT_TRUE(out.good()) << path;
}

Bytes ReadHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file reads as empty, which matches only the Empty sample.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ReferenceDecoderTest : public ::testing::TestWithParam<Sample> {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place and creates a folder of that unique name, or returns
    // null.
    std::string pattern = (fs::temp_directory_path() / "qz-szdd-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    compressed_ = folder_ / "sample.bi_";
    // 'n' goes into the header's missing-character field, which the Libmspack case checks.
    WriteHostFile(compressed_, szdd::EncodeSzdd(GetParam().data, 'n'));
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  fs::path compressed_;
};

TEST_P(ReferenceDecoderTest, Libmspack) {
  msszdd_decompressor* decompressor = mspack_create_szdd_decompressor(nullptr);
  ASSERT_NE(decompressor, nullptr);
  // open parses only the header and returns null when it rejects the file; last_error then says
  // why.
  msszddd_header* header = decompressor->open(decompressor, compressed_.c_str());
  ASSERT_NE(header, nullptr) << "error " << decompressor->last_error(decompressor);
  EXPECT_EQ(header->format, MSSZDD_FMT_NORMAL);
  // The header's length field must equal the original size.
  EXPECT_EQ(header->length, static_cast<off_t>(GetParam().data.size()));
  EXPECT_EQ(header->missing_char, 'n');
  const fs::path expanded = folder_ / "sample.bin";
  EXPECT_EQ(decompressor->extract(decompressor, header, expanded.c_str()), MSPACK_ERR_OK);
  // The header is closed before the decompressor that made it is destroyed.
  decompressor->close(decompressor, header);
  mspack_destroy_szdd_decompressor(decompressor);
  EXPECT_EQ(ReadHostFile(expanded), GetParam().data);
}

TEST_P(ReferenceDecoderTest, Msexpand) {
  // `command -v` exits non-zero when msexpand is not on the path, which fails the case instead of
  // skipping it.
  ASSERT_EQ(system("command -v msexpand >/dev/null 2>&1"), 0)
      << "msexpand (package mscompress) is not installed; tools/install-dependencies installs it";
  const fs::path expanded = folder_ / "sample.bin";
  // msexpand reads the compressed stream on standard input and writes the expansion to standard
  // output; the paths are single-quoted for the shell.
  const std::string command =
      "msexpand < '" + compressed_.string() + "' > '" + expanded.string() + "'";
  ASSERT_EQ(system(command.c_str()), 0) << command;
  EXPECT_EQ(ReadHostFile(expanded), GetParam().data);
}

// Every case runs once per sample, named by the sample's name.
INSTANTIATE_TEST_SUITE_P(Samples, ReferenceDecoderTest, ::testing::ValuesIn(Samples()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qz::test
