/*
 * Maps record positions to chunk file names and back, and reads one length-prefixed record from
 * the front of a payload. ReadPayloadRecord returns the bytes after the record in `rest`, so a
 * caller can feed `rest` back in until it reports kEnd or an error.
 */
#include "format/payload.h"

#include <charconv>

#include "format/ascii.h"
#include "format/little_endian.h"

namespace qz {

namespace {

constexpr std::string_view kChunkPrefix = "temp";
constexpr std::string_view kChunkSuffix = ".cab";

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::string ChunkName(int record_position) {
  // Record 0 gives "temp2.cab".
  return std::string(kChunkPrefix) + std::to_string(record_position + kFirstChunkNumber) + std::string(kChunkSuffix);
}

std::optional<int> ChunkPosition(std::string_view name) {
  // The length check comes before taking the suffix, so the suffix's substr cannot start before
  // the name.
  if (!StartsWithIgnoringCase(name, kChunkPrefix) || name.size() < kChunkPrefix.size() + kChunkSuffix.size() ||
      !StartsWithIgnoringCase(name.substr(name.size() - kChunkSuffix.size()), kChunkSuffix)) {
    return std::nullopt;
  }
  const std::string_view digits =
      name.substr(kChunkPrefix.size(), name.size() - kChunkPrefix.size() - kChunkSuffix.size());
  // "temp02.cab" is another file than "temp2.cab".
  if (digits.empty() || digits.front() == '0') return std::nullopt;
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // This rejects an overflowing number, trailing characters, and a negative number or 1
  // ("temp1.cab", the manifest).
  if (error != std::errc() || end != digits.data() + digits.size() || number < kFirstChunkNumber) {
    return std::nullopt;
  }
  // "TEMP7.CAB" gives 5.
  return number - kFirstChunkNumber;
}

PayloadRecordRead ReadPayloadRecord(std::span<const std::uint8_t> payload) {
  PayloadRecordRead read;
  if (payload.empty()) return read;
  if (payload.size() < kPayloadLengthFieldSize) {
    read.outcome = PayloadRecordRead::Outcome::kLengthFieldCut;
    return read;
  }
  read.length = ReadLittleEndian32(payload);
  const std::span<const std::uint8_t> after_length = payload.subspan(kPayloadLengthFieldSize);
  if (read.length > after_length.size()) {
    read.outcome = PayloadRecordRead::Outcome::kLengthPastEnd;
    return read;
  }
  read.outcome = PayloadRecordRead::Outcome::kRecord;
  // For example, 03 00 00 00 'a' 'b' 'c' 'd' gives the record "abc" and the rest "d".
  read.record = after_length.first(read.length);
  read.rest = after_length.subspan(read.length);
  return read;
}

}  // namespace qz
