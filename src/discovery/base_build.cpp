#include "discovery/base_build.h"

#include <array>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/held_files.h"
#include "format/signed_byte_sum.h"
#include "format/installation_data_block.h"
#include "common/messages.h"
#include "common/product.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/scoped_file.h"

namespace qz {

namespace pf = qz::platform;

namespace {

constexpr std::array<AcceptedBaseBuild, 11> kKnownBaseBuilds = {{
    {0xFBCFE935, 200}, {0xFBCF929C, 200}, {0xFC0EF074, 200}, {0xFBF7889D, 200},
    {0xFBF7F7DC, 200}, {0xFC1770ED, 200}, {0xFBB4038F, 200}, {0xFB9AEC23, 200},
    {0xFBC61FC3, 200}, {0xFC010D5D, 200}, {0xFC008A80, 200},
}};

constexpr std::string_view kCannotBeLocated = "Orvane cannot be located.";
constexpr std::string_view kFileOpenError = "File Open Error.";
constexpr std::string_view kAllocationError = "Allocation Error.";
constexpr std::string_view kInstallationDataError = "Installation Data Error.";
constexpr std::string_view kUnknownVersion = "Unknown Orvane Version.";

InstalledBuild Refuse(std::string_view text) {
  static_cast<void>(ShowUserMessage(text, kOrvaneErrorCaption, pf::MessageStyle::kOk));  // an OK box: always OK
  return {};
}

// The Tools_Dir value cut directly after its last backslash, followed by the program's
// name. A value without a backslash locates nothing.
std::optional<std::string> LocatedMainExecutable(const RegistryReader& read_value) {
  auto tools = ReadRegistryString(pf::RegistryHive::kCurrentUser, kToolsKey, kToolsDirValue,
                                  kRegistryValueBufferSize, read_value);
  if (!tools) {
    tools = ReadRegistryString(pf::RegistryHive::kLocalMachine, kToolsKey, kToolsDirValue,
                               kRegistryValueBufferSize, read_value);
  }
  if (!tools) return std::nullopt;
  const std::size_t last = tools->rfind('\\');
  if (last == std::string::npos) return std::nullopt;
  return tools->substr(0, last + 1) + std::string(kMainExecutableName);
}

bool TryAllocate(std::vector<std::uint8_t>& buffer, std::size_t size) {
  try {
    buffer.resize(size);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Checks the bytes read. The build the package leaves is looked for first: an
// installation that holds it has nothing to update, whatever else the package accepts.
InstalledBuild CheckBaseBuild(std::span<const std::uint8_t> bytes,
                              std::span<const AcceptedBaseBuild> accepted_builds,
                              std::optional<std::uint32_t> updated_sum) {
  const auto sum = BaseBuildSum(bytes);
  if (!sum) return Refuse(kInstallationDataError);
  if (updated_sum == sum) return {InstalledBuildKind::kAlreadyUpdated, 0};
  for (const AcceptedBaseBuild& accepted : accepted_builds) {
    if (accepted.sum == *sum) return {InstalledBuildKind::kAccepted, accepted.variant_number};
  }
  return Refuse(kUnknownVersion);
}

}  // namespace

std::span<const AcceptedBaseBuild> KnownBaseBuilds() { return kKnownBaseBuilds; }

InstalledBuild VerifyBaseBuild(const RegistryReader& read_value, std::span<const AcceptedBaseBuild> accepted,
                               std::optional<std::uint32_t> updated_sum) {
  const auto path = LocatedMainExecutable(read_value);
  if (!path) return Refuse(kCannotBeLocated);

  // Read, no sharing: nobody may change the program while it is summed. Only read, so its
  // close tells nothing.
  const pf::ScopedFile file(OpenFileWaitingOutHolds(*path, pf::OpenMode::kReadExclusiveExisting));
  if (!file.valid()) return Refuse(kFileOpenError);

  const std::uint32_t size = pf::FileSize(file.get());
  std::vector<std::uint8_t> buffer;
  if (!TryAllocate(buffer, size)) return Refuse(kAllocationError);
  // The count actually read is what the check uses.
  const std::uint32_t read = size == 0 ? 0 : pf::ReadFile(file.get(), buffer.data(), size).value_or(0);
  buffer.resize(read);

  const InstalledBuild installed = CheckBaseBuild(buffer, accepted, updated_sum);
  buffer = {};
  return installed;
}

}  // namespace qz
