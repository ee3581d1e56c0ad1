// The SZDD decoder against a reference decoder written from the format alone, with the
// compressed bytes handed over in blocks of any size and the decoded bytes taken in
// portions of any size: the result must be the same however the stream is cut.
//
// Input: the block size and the portion size (one byte each), then the file. A file with
// a whole mode "A" header is decoded after its header; anything else is decoded whole, so
// that every input reaches the decoder.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "fuzz_support.h"
#include "format/szdd_decoder.h"

namespace {

using qz::fuzz::Bytes;
using qz::SzddDecoder;

// Groups of a control byte and eight items, least significant bit first: 1 a literal,
// 0 a match of (b1 & 0x0F) + 3 bytes from window position b0 | (b1 & 0xF0) << 4. The
// window starts as blanks and is first written at 4096 - 16. An item cut off by the end
// of the data is dropped.
Bytes ReferenceDecode(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 4096> window;
  window.fill(' ');
  std::size_t position = 4096 - 16;
  Bytes output;
  const auto put = [&](std::uint8_t byte) {
    output.push_back(byte);
    window[position] = byte;
    position = (position + 1) % window.size();
  };
  std::size_t i = 0;
  while (i < data.size()) {
    const std::uint8_t control = data[i++];
    for (int bit = 0; bit < 8; ++bit) {
      if (control & (1u << bit)) {
        if (i >= data.size()) return output;
        put(data[i++]);
      } else {
        if (i + 2 > data.size()) return output;
        const std::size_t from = data[i] | (std::size_t{data[i + 1]} & 0xF0) << 4;
        const std::size_t length = (data[i + 1] & 0x0Fu) + 3;
        i += 2;
        for (std::size_t k = 0; k < length; ++k) put(window[(from + k) % window.size()]);
      }
    }
  }
  return output;
}

Bytes DecodeInBlocks(std::span<const std::uint8_t> data, std::size_t block, std::size_t portion) {
  SzddDecoder decoder;
  Bytes output;
  std::size_t used = 0;
  std::size_t handed = 0;  // the input handed over so far: data[used, handed) is not used yet
  for (std::size_t step = 0;; ++step) {
    // Every step takes output (at most 9 bytes come from each input byte), hands input
    // over or decodes; a decoder that stops moving would keep this loop going for ever.
    QZ_FUZZ_CHECK(step < 64 * (data.size() + 16));
    const std::span<const std::uint8_t> available = decoder.Available();
    if (!available.empty()) {
      const std::size_t n = std::min(available.size(), portion);
      output.insert(output.end(), available.begin(), available.begin() + static_cast<std::ptrdiff_t>(n));
      decoder.Take(n);
      continue;
    }
    if (decoder.finished()) break;
    if (handed - used < 17 && handed < data.size()) {
      handed = std::min(data.size(), handed + block);
      continue;
    }
    const std::size_t consumed = decoder.Decode(data.subspan(used, handed - used), handed == data.size());
    QZ_FUZZ_CHECK(consumed <= handed - used);
    used += consumed;
  }
  // After the end nothing more comes out.
  QZ_FUZZ_CHECK(decoder.Decode({}, true) == 0 && decoder.Available().empty());
  return output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qz::fuzz::FuzzInput input({data, size});
  const std::size_t block = 1 + input.TakeU8() * 257u;
  const std::size_t portion = 1 + input.TakeU8() * 131u;
  std::span<const std::uint8_t> file = input.Rest();
  if (qz::IsSzddHeader(file)) {
    QZ_FUZZ_CHECK(file.size() >= qz::kSzddHeaderSize && file[8] == 'A');
    file = file.subspan(qz::kSzddHeaderSize);
  }
  const Bytes expected = ReferenceDecode(file);
  QZ_FUZZ_CHECK(DecodeInBlocks(file, block, portion) == expected);
  QZ_FUZZ_CHECK(DecodeInBlocks(file, file.size() + 1, expected.size() + 1) == expected);
  return 0;
}
