// Implements platform/profile.h, the private-profile functions, over files of the prefix.
//
// Every call opens its file the way Wine's profile functions do, through the one route of
// host_files.h: for reading (and writing, for a write), sharing reading and writing, the
// file must exist. So a file held by a handle that denies sharing fails the call with a
// sharing violation as under Wine (a read then gives the default, a write false); a missing
// file reads as empty. The text comes from the kept copy while the file is unchanged
// (profile_cache.h), and a read of an unchanged file asks the share modes through the
// copy's own descriptor instead of opening the file. A write puts the whole changed text back at once, through a second
// open that creates the file anew without sharing, as Wine's writer does; the kept copy
// then holds what was written.
#include "platform/profile.h"

#include <cerrno>
#include <memory>
#include <optional>

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/posix/host/host_calls.h"
#include "platform/posix/host/host_files.h"
#include "platform/posix/host/last_error.h"
#include "platform/posix/host/unique_descriptor.h"
#include "format/profile_text.h"
#include "format/profile_values.h"
#include "platform/posix/speedups/profile_cache.h"

namespace qz::platform {

namespace {

using posix::Disposition;
using posix::HostPathLookup;
using qz::ProfileIndex;
using posix::UniqueDescriptor;

// A file as a profile call finds it.
struct ProfileFile {
  bool opened = false;  // false: the call fails (LastError() tells why)
  std::shared_ptr<const ProfileIndex> index;  // null for a missing file
};

const ProfileIndex& EmptyProfile() {
  static const ProfileIndex* const empty = new ProfileIndex(std::string());
  return *empty;
}

ProfileFile OpenProfile(const HostPathLookup& where, bool for_writing) {
  // A read of a file whose kept copy is current learns all from the copy (its share
  // check included) and the name's status that the lookup took.
  if (!for_writing && where.link_status) {
    const posix::KeptProfileRead kept = posix::ReadKeptProfileFile(*where.link_status);
    switch (kept.outcome) {
      case posix::KeptProfileRead::Outcome::kRead:
        posix::SetLastError(0);
        return {.opened = true, .index = kept.index};
      case posix::KeptProfileRead::Outcome::kDenied:
        posix::SetLastError(kErrorSharingViolation);
        return {};
      case posix::KeptProfileRead::Outcome::kUnknown:
        break;
    }
  }
  const UniqueDescriptor file(posix::OpenHostFile(where, {.read = true, .write = for_writing},
                                                  {.read = true, .write = true}, Disposition::kOpenExisting));
  if (!file.valid()) return {.opened = LastError() == kErrorFileNotFound, .index = nullptr};
  std::shared_ptr<const ProfileIndex> index = posix::ParsedProfileFile(file.get(), where.at());
  if (index == nullptr) {
    posix::SetLastErrorFromErrno(errno);
    return {};
  }
  return {.opened = true, .index = std::move(index)};
}

bool WriteProfileText(const HostPathLookup& where, std::string text) {
  UniqueDescriptor file(posix::OpenHostFile(where, {.write = true}, {}, Disposition::kCreateAlways));
  if (!file.valid()) return false;
  if (!posix::host::WriteFully(file.get(), text.data(), text.size())) {
    posix::FailedWithErrno();
    return false;
  }
  posix::KeepWrittenProfileFile(file.get(), std::move(text));
  if (!posix::host::Close(file.release())) return posix::FailedWithErrno();
  return true;
}

}  // namespace

std::string ReadProfileString(std::string_view section, std::string_view key,
                              std::string_view default_value, std::size_t buffer_size,
                              std::string_view file) {
  const ProfileFile profile = OpenProfile(posix::LookUpHostPath(file), /*for_writing=*/false);
  if (!profile.opened) return qz::ProfileDefaultWhenUnreadable(default_value, buffer_size);
  return qz::ReadProfileString(profile.index ? *profile.index : EmptyProfile(), section, key,
                                  default_value, buffer_size);
}

int ReadProfileInt(std::string_view section, std::string_view key, int default_value,
                   std::string_view file) {
  const ProfileFile profile = OpenProfile(posix::LookUpHostPath(file), /*for_writing=*/false);
  if (!profile.opened) return default_value;
  return qz::ReadProfileInt(profile.index ? *profile.index : EmptyProfile(), section, key,
                               default_value);
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        std::string_view file) {
  if (const std::optional<std::uint32_t> fault = InjectedFault(FaultOperation::kProfileWrite)) {
    return posix::Failed(*fault);
  }
  const HostPathLookup where = posix::LookUpHostPath(file);
  const ProfileFile profile = OpenProfile(where, /*for_writing=*/true);
  if (!profile.opened) return false;
  const std::string& old_text = profile.index ? profile.index->text() : EmptyProfile().text();
  std::string new_text = qz::WithProfileValue(old_text, section, key, value);
  // Nothing changed: the file is not written (nor created), as Wine's writer skips it.
  if (profile.index && new_text == old_text) return true;
  return WriteProfileText(where, std::move(new_text));
}

}  // namespace qz::platform
