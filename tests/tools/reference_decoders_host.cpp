// The host's reference decoders: libmspack's SZDD decompressor and msexpand (Debian
// packages libmspack-dev and mscompress, both installed by tools/install-dependencies).
#include <gtest/gtest.h>
#include <mspack.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "reference_decoders.h"

namespace qz::test {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A host folder of its own, removed with its files.
class HostFolder {
 public:
  // mkdtemp replaces the trailing XXXXXX of the pattern in place and creates the folder. If it
  // fails, path_ stays empty, and ExpectReferenceDecodersRead asserts against that before writing
  // anything.
  HostFolder() {
    std::string pattern = (fs::temp_directory_path() / "qz-szdd-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~HostFolder() {
    std::error_code ignored;
    // An empty path means no folder was made, so there is nothing to remove. Removal errors are
    // ignored so that the destructor never throws.
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void WriteHostFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file reads as no bytes, so a decoder that wrote nothing fails the comparison instead
  // of stopping the test.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The header is checked against what the encoder was given: normal format, the uncompressed length
// and the missing character. Only then is the file extracted beside the compressed one and
// compared byte for byte.
void ExpectLibmspackReads(const fs::path& compressed, const Bytes& data, char missing_char) {
  msszdd_decompressor* decompressor = mspack_create_szdd_decompressor(nullptr);
  ASSERT_NE(decompressor, nullptr);
  msszddd_header* header = decompressor->open(decompressor, compressed.c_str());
  ASSERT_NE(header, nullptr) << "libmspack error " << decompressor->last_error(decompressor);
  EXPECT_EQ(header->format, MSSZDD_FMT_NORMAL);
  EXPECT_EQ(header->length, static_cast<off_t>(data.size()));
  EXPECT_EQ(header->missing_char, missing_char);
  const fs::path expanded = compressed.parent_path() / "by-libmspack";
  EXPECT_EQ(decompressor->extract(decompressor, header, expanded.c_str()), MSPACK_ERR_OK);
  decompressor->close(decompressor, header);
  mspack_destroy_szdd_decompressor(decompressor);
  EXPECT_EQ(ReadHostFile(expanded), data) << "libmspack";
}

// msexpand reads the compressed file on standard input and writes to a sibling file. Any nonzero
// exit status from the shell fails the test before the output is read.
void ExpectMsexpandReads(const fs::path& compressed, const Bytes& data) {
  const fs::path expanded = compressed.parent_path() / "by-msexpand";
  const std::string command =
      "msexpand < '" + compressed.string() + "' > '" + expanded.string() + "'";
  ASSERT_EQ(system(command.c_str()), 0) << command << " (msexpand is in Debian's mscompress)";
  EXPECT_EQ(ReadHostFile(expanded), data) << "msexpand";
}

}  // namespace

// Both references read the same file in one fresh folder, which is removed with everything in it
// when the call returns.
void ExpectReferenceDecodersRead(const Bytes& compressed, const Bytes& data, char missing_char) {
  HostFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const fs::path file = folder.path() / "sample.bi_";
  WriteHostFile(file, compressed);
  ExpectLibmspackReads(file, data, missing_char);
  ExpectMsexpandReads(file, data);
}

}  // namespace qz::test
