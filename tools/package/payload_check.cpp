#include "payload_check.h"

#include <optional>

#include "chunk_names.h"
#include "platform/posix/parsers/szdd_decoder.h"

namespace qz::package_tool {

namespace {

namespace posix = qz::platform::posix;

constexpr std::size_t kLengthFieldSize = 4;
constexpr std::size_t kModeOffset = 8;
constexpr std::size_t kDeclaredLengthOffset = 10;

std::uint32_t LittleEndian32(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16) |
         static_cast<std::uint32_t>(bytes[3]) << 24;
}

// How many bytes the updater's expansion gets out of an SZDD file's data.
std::uint64_t ExpandedLength(std::span<const std::uint8_t> record) {
  posix::SzddDecoder decoder;
  std::span<const std::uint8_t> data = record.subspan(posix::kSzddHeaderSize);
  std::uint64_t length = 0;
  while (!decoder.finished()) {
    data = data.subspan(decoder.Decode(data, true));
    length += decoder.Available().size();
    decoder.Take(decoder.Available().size());
  }
  return length;
}

// What is wrong with one record, or nothing. The expansion library passes a file without
// the SZDD magic through as it stands: such a record is plain and expands to its own
// bytes. One that begins with the magic is taken for a compressed file, and must be a
// whole one that the updater expands.
std::optional<std::string> RecordProblem(std::span<const std::uint8_t> record) {
  if (!posix::BeginsWithSzddMagic(record)) return std::nullopt;
  if (record.size() < posix::kSzddHeaderSize) {
    return "begins with the SZDD magic but holds " + std::to_string(record.size()) +
           " bytes, too few for an SZDD header (" + std::to_string(posix::kSzddHeaderSize) + ")";
  }
  if (!posix::IsSzddHeader(record)) {
    return "has the compression mode " + std::to_string(record[kModeOffset]) +
           "; the updater expands mode 'A' (65) only";
  }
  const std::uint32_t declared = LittleEndian32(record.subspan(kDeclaredLengthOffset));
  const std::uint64_t expanded = ExpandedLength(record);
  if (expanded != declared) {
    return "expands to " + std::to_string(expanded) + " bytes, but its header declares " +
           std::to_string(declared);
  }
  return std::nullopt;
}

std::string RecordName(int position, std::size_t offset) {
  return "payload.bin: record " + std::to_string(position + 1) + " (" + ChunkName(position) +
         ") at byte " + std::to_string(offset);
}

}  // namespace

PayloadCheck CheckPayload(std::span<const std::uint8_t> payload) {
  PayloadCheck check;
  std::size_t position = 0;
  while (position < payload.size()) {
    const std::size_t remaining = payload.size() - position;
    if (remaining < kLengthFieldSize) {
      check.problems.push_back(RecordName(check.records, position) + ": its length field is cut short (" +
                               std::to_string(remaining) + " of 4 bytes)");
      break;
    }
    const std::uint32_t length = LittleEndian32(payload.subspan(position));
    if (length > remaining - kLengthFieldSize) {
      check.problems.push_back(RecordName(check.records, position) + ": its length " + std::to_string(length) +
                               " runs past the end of the payload (" +
                               std::to_string(remaining - kLengthFieldSize) + " bytes follow)");
      break;
    }
    if (const auto problem = RecordProblem(payload.subspan(position + kLengthFieldSize, length))) {
      check.problems.push_back(RecordName(check.records, position) + ": " + *problem);
    }
    position += kLengthFieldSize + length;
    ++check.records;
  }
  if (check.records > kMaxPayloadRecords) {
    check.problems.push_back("payload.bin: " + std::to_string(check.records) + " records; a package holds at most " +
                             std::to_string(kMaxPayloadRecords) +
                             " (the dialog counts them plus one in 16 bits)");
  }
  return check;
}

}  // namespace qz::package_tool
