#include "private_work_folder.h"

#include <random>

#include "platform/files.h"

namespace qz::package_tool {

namespace {

namespace pf = qz::platform;

constexpr std::string_view kParentName = "QZPackageTool\\";
constexpr int kNameAttempts = 100;

}  // namespace

PrivateWorkFolder::PrivateWorkFolder() {
  const std::string parent = pf::TempFolder() + std::string(kParentName);
  static_cast<void>(pf::CreateFolder(parent));  // an existing one is as good
  // A folder that exists belongs to another run: only one this call made is ours.
  std::random_device seed;
  std::mt19937 names(seed());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string candidate = parent + "run" + std::to_string(names() % 100000000) + "\\";
    const std::uint32_t error = pf::CreateFolder(candidate);
    if (error == 0) {
      path_ = candidate;
      return;
    }
    if (error != pf::kErrorAlreadyExists) break;
  }
  throw PackageError("cannot make a work folder in " + parent);
}

PrivateWorkFolder::~PrivateWorkFolder() {
  for (const pf::FolderEntry& entry : pf::ListFolder(path_ + "*.*")) {
    // clean-up or setup: what cannot go does not matter here
    if (!entry.is_directory) static_cast<void>(pf::DeleteFile(path_ + entry.name));
  }
  static_cast<void>(pf::RemoveFolder(path_));  // clean-up: a folder that stays is harmless
}

void PrivateWorkFolder::Write(std::string_view name, const Bytes& bytes) const {
  const std::string path = path_ + std::string(name);
  pf::FileHandle file = pf::OpenFile(path, pf::OpenMode::kWriteExclusiveCreateAlways);
  bool written = file.valid();
  if (written) {
    const auto count = pf::WriteFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    written = count && *count == bytes.size();
    written = pf::CloseFile(file) && written;
  }
  if (!written) throw PackageError("cannot write " + path);
}

Bytes PrivateWorkFolder::Read(std::string_view name) const {
  const std::string path = path_ + std::string(name);
  pf::FileHandle file = pf::OpenFile(path, pf::OpenMode::kReadExclusiveExisting);
  Bytes bytes;
  bool read = file.valid();
  if (read) {
    bytes.resize(pf::FileSize(file));
    const auto count = pf::ReadFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    read = count && *count == bytes.size();
    static_cast<void>(pf::CloseFile(file));  // the test's own handle; its close is not what is checked
  }
  if (!read) throw PackageError("cannot read " + path);
  return bytes;
}

}  // namespace qz::package_tool
