// One row per named operation of the fault-injection points: how to make its first,
// second, third... call on a small fixture in a folder, and what each call leaves on disk.
// The in-process cases and the crash cases walk the same rows.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/files.h"

namespace qz::test {

// The folder a row works in (a Windows path ending in "\") and the handles its calls use.
// The fixture closes what is still open when it goes.
struct OperationFixture {
  explicit OperationFixture(std::string folder) : folder(std::move(folder)) {}
  ~OperationFixture();
  OperationFixture(const OperationFixture&) = delete;
  OperationFixture& operator=(const OperationFixture&) = delete;

  std::string operator/(const std::string& name) const { return folder + name; }

  std::string folder;
  std::vector<platform::FileHandle> files;  // an invalid entry is closed already
  int lz_file = 0;
};

// What a call gave back: success, the failure value the contract documents for the
// operation, or anything else (which breaks the contract).
inline constexpr char kSucceeded[] = "succeeded";
inline constexpr char kFailed[] = "failed";

struct OperationRow {
  platform::FaultOperation operation;
  // Makes what calls 1 to kCallsPerRow need, before any fault is armed.
  std::function<void(OperationFixture&)> prepare;
  // Makes call `n` (from 1); kSucceeded, kFailed or a description of an odd result.
  std::function<std::string(OperationFixture&, int n)> call;
  // What call `n` left on disk, read once no handle of the fixture is open: true when it
  // took effect wholly, false when everything is as before it, nothing when it is half
  // done. Empty for operations whose effect is not on disk.
  std::function<std::optional<bool>(const std::string& folder, int n)> took_effect;
};

inline constexpr int kCallsPerRow = 3;

const std::vector<OperationRow>& OperationRows();
const OperationRow& RowOf(platform::FaultOperation operation);

}  // namespace qz::test
