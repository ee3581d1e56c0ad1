#include "payload_check.h"

#include <optional>

#include "format/payload.h"
#include "format/szdd.h"
#include "format/szdd_decoder.h"

namespace qz::package_tool {

namespace {


// How many bytes the updater's expansion gets out of an SZDD file's data.
std::uint64_t ExpandedLength(std::span<const std::uint8_t> record) {
  qz::SzddDecoder decoder;
  std::span<const std::uint8_t> data = record.subspan(qz::kSzddHeaderSize);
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
  if (!qz::BeginsWithSzddMagic(record)) return std::nullopt;
  if (record.size() < qz::kSzddHeaderSize) {
    return "begins with the SZDD magic but holds " + std::to_string(record.size()) +
           " bytes, too few for an SZDD header (" + std::to_string(qz::kSzddHeaderSize) + ")";
  }
  if (!qz::IsSzddHeader(record)) {
    return "has the compression mode " + std::to_string(record[kSzddModeOffset]) +
           "; the updater expands mode 'A' (65) only";
  }
  const std::uint32_t declared = SzddDeclaredLength(record);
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
  for (std::span<const std::uint8_t> rest = payload;;) {
    const std::size_t position = payload.size() - rest.size();
    const PayloadRecordRead read = ReadPayloadRecord(rest);
    using Outcome = PayloadRecordRead::Outcome;
    if (read.outcome == Outcome::kEnd) break;
    if (read.outcome == Outcome::kLengthFieldCut) {
      check.problems.push_back(RecordName(check.records, position) + ": its length field is cut short (" +
                               std::to_string(rest.size()) + " of " + std::to_string(kPayloadLengthFieldSize) +
                               " bytes)");
      break;
    }
    if (read.outcome == Outcome::kLengthPastEnd) {
      check.problems.push_back(RecordName(check.records, position) + ": its length " + std::to_string(read.length) +
                               " runs past the end of the payload (" +
                               std::to_string(rest.size() - kPayloadLengthFieldSize) + " bytes follow)");
      break;
    }
    if (const auto problem = RecordProblem(read.record)) {
      check.problems.push_back(RecordName(check.records, position) + ": " + *problem);
    }
    rest = read.rest;
    ++check.records;
  }
  if (check.records > kMostPayloadRecords) {
    check.problems.push_back("payload.bin: " + std::to_string(check.records) + " records; a package holds at most " +
                             std::to_string(kMostPayloadRecords) +
                             " (the dialog counts them plus one in 16 bits)");
  }
  return check;
}

}  // namespace qz::package_tool
