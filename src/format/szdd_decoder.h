// SZDD decoding as the system's LZ library does it (the posix backend's LZ functions and
// the package check's expansion of each record), as a stream: compressed bytes go in
// block by block, uncompressed bytes come out in whatever amounts the reader asks for.
// Pure: bytes in, bytes out. The file's layout is in format/szdd.h.
//
// The data ends where the file ends; the length in the header is not a limit (the
// system's library reads to the end of the data too). An item cut off by the end of the
// file is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "format/szdd.h"

namespace qz {

class SzddDecoder {
 public:
  SzddDecoder();

  // Decodes items from `input` until the output area is full or the input runs out, and
  // returns how many input bytes it used. An item that needs more bytes than `input`
  // holds is left for the next call, unless `input_ends` says that no more follow: then
  // it is dropped and the stream is finished.
  [[nodiscard]] std::size_t Decode(std::span<const std::uint8_t> input, bool input_ends);

  // The decoded bytes that have not been taken yet.
  [[nodiscard]] std::span<const std::uint8_t> Available() const;
  // Marks the first `count` available bytes as taken.
  void Take(std::size_t count);

  // Whether the end of the data was reached (the available bytes may still be taken).
  [[nodiscard]] bool finished() const { return finished_; }

 private:
  // Makes room for more output by keeping only the last window's worth of history.
  void DropOldHistory();

  // The history and the output area in one flat buffer: the bytes before `write_` are the
  // last uncompressed bytes (at least a window's worth, the first 4096 being the initial
  // blanks), so a match copies from `write_ - distance` without wrapping.
  std::vector<std::uint8_t> buffer_;
  std::size_t write_;  // where the next decoded byte goes
  std::size_t taken_;  // the first decoded byte not yet taken
  // The window position of buffer_[0]: the position of buffer_[i] is (origin_ + i) mod 4096.
  std::size_t origin_;
  // The current control byte shifted right once per item, with a marker bit above its
  // eight bits: when only the marker is left, the group is done.
  unsigned control_ = 1;
  bool finished_ = false;
};

}  // namespace qz
