// Implements the text form of platform/fault_injection.h: the operations' names and
// "<operation>:<n>:<once|always|crash|partial>:<error>" (a hold adding ":<times>"), which the arming updater reads from its
// environment and the fault sweep writes.
#include <charconv>
#include <vector>

#include "format/ascii.h"
#include "platform/fault_injection.h"

namespace qz::platform {

namespace {

// Indexed by the FaultOperation's value, so the names must follow the enum's order; the
// static_assert below checks only the count, not the order.
constexpr std::string_view kOperationNames[] = {
    "open",  "read",   "write",  "flush",         "close",         "copy",
    "move",  "delete", "create folder", "LZ read", "profile write", "start process",
};
static_assert(std::size(kOperationNames) == kFaultOperations.size());

struct ModeName {
  FaultMode mode;
  std::string_view name;
};
// Serves both directions: FaultText looks up a mode's name here and ParseFault looks up a name's
// mode.
constexpr ModeName kModeNames[] = {
    {FaultMode::kOnce, "once"},
    {FaultMode::kAlways, "always"},
    {FaultMode::kCrash, "crash"},
    {FaultMode::kPartial, "partial"},
    {FaultMode::kHeld, "held"},
};

// Always yields at least one part and keeps empty ones: "a::b" gives "a", "", "b", and a trailing
// colon gives an empty last part.
std::vector<std::string_view> SplitAtColons(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t colon = text.find(':');
    parts.push_back(text.substr(0, colon));
    if (colon == std::string_view::npos) return parts;
    text.remove_prefix(colon + 1);
  }
}

// Only whole decimal digits pass: an empty text, a sign, a trailing character ("3x") or a value
// above 4294967295 (out of range) gives nothing.
std::optional<std::uint32_t> Number(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::string_view FaultOperationName(FaultOperation operation) {
  return kOperationNames[static_cast<std::size_t>(operation)];
}

// A linear search ignoring ASCII case, so "Create Folder" finds kCreateFolder.
std::optional<FaultOperation> FaultOperationNamed(std::string_view name) {
  for (const FaultOperation operation : kFaultOperations) {
    if (EqualsIgnoreAsciiCase(FaultOperationName(operation), name)) return operation;
  }
  return std::nullopt;
}

std::string FaultText(const Fault& fault) {
  std::string_view mode;
  for (const ModeName& entry : kModeNames) {
    if (entry.mode == fault.mode) mode = entry.name;
  }
  std::string text = std::string(FaultOperationName(fault.operation)) + ":" + std::to_string(fault.nth) + ":" +
                     std::string(mode) + ":" + std::to_string(fault.error);
  // Only a hold gets the fifth field, just as ParseFault requires of it and refuses of every other
  // mode.
  if (fault.mode == FaultMode::kHeld) text += ":" + std::to_string(fault.times);
  return text;
}

std::optional<Fault> ParseFault(std::string_view text) {
  const std::vector<std::string_view> parts = SplitAtColons(text);
  // A first cut on the field count; whether 4 or 5 is right depends on the mode, checked below.
  if (parts.size() != 4 && parts.size() != 5) return std::nullopt;
  const std::optional<FaultOperation> operation = FaultOperationNamed(parts[0]);
  const std::optional<std::uint32_t> nth = Number(parts[1]);
  const std::optional<std::uint32_t> error = Number(parts[3]);
  const ModeName* mode = nullptr;
  for (const ModeName& entry : kModeNames) {
    if (EqualsIgnoreAsciiCase(entry.name, parts[2])) mode = &entry;
  }
  // A count of 0 is refused, as calls are counted from 1; an error code of 0 is accepted.
  if (!operation || !nth || *nth == 0 || !error || mode == nullptr) return std::nullopt;
  // Only a hold says how many calls it lasts, and it must.
  const bool held = mode->mode == FaultMode::kHeld;
  // "write:3:once:112:2" splits into five parts but is not a hold, so it gives nothing.
  if (parts.size() != (held ? 5u : 4u)) return std::nullopt;
  // A mode other than a hold takes times 1, the Fault default, so text written by FaultText reads
  // back equal.
  const std::optional<std::uint32_t> times = held ? Number(parts[4]) : std::uint32_t{1};
  if (!times || *times == 0) return std::nullopt;
  return Fault{.operation = *operation, .nth = *nth, .mode = mode->mode, .error = *error, .times = *times};
}

}  // namespace qz::platform
