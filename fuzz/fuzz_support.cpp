/*
 * Shared file helpers for the fuzz targets. Fail reports a broken property and aborts.
 * UsePrivatePrefix gives the process a fresh WINEPREFIX folder, on a memory file system where one
 * is writable, and removes it at exit. WorkFolder makes one folder per process under the
 * platform's temp folder, and the whole-file reads and writes go through the platform file layer.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/files.h"

namespace qz::fuzz {

namespace pf = qz::platform;

void Fail(const char* file, int line, const char* condition) {
  // The abort makes the fuzzer keep the input as a crash.
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
  std::abort();
}

namespace {
std::string& PrivatePrefix() {
  static std::string prefix;
  return prefix;
}

void RemovePrivatePrefix() {
  std::error_code ignored;
  std::filesystem::remove_all(PrivatePrefix(), ignored);
}

// A memory file system where the host has one: the targets that reach files spend their
// time in file system calls, which run several times faster there.
std::filesystem::path PrefixParent() {
  const std::filesystem::path memory = "/dev/shm";
  if (std::filesystem::is_directory(memory) && access(memory.c_str(), W_OK) == 0) return memory;
  return std::filesystem::temp_directory_path();
}
}  // namespace

void UsePrivatePrefix() {
  // A WINEPREFIX already set is kept, and then nothing is made or removed.
  if (std::getenv("WINEPREFIX") != nullptr) return;
  std::string pattern = (PrefixParent() / "qz-fuzz-prefix-XXXXXX").string();
  QZ_FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
  PrivatePrefix() = pattern;
  setenv("WINEPREFIX", pattern.c_str(), 1);
  // Registered only once the prefix exists, so cleanup runs on normal exit and never on an empty
  // path.
  std::atexit(RemovePrivatePrefix);
}

const std::string& WorkFolder() {
  static const std::string folder = [] {
    // The process id keeps fuzzing processes running side by side apart.
    const std::string path = pf::TempFolder() + "qzfuzz" + std::to_string(getpid());
    const std::uint32_t error = pf::CreateFolder(path);
    QZ_FUZZ_CHECK(error == 0 || error == pf::kErrorAlreadyExists);
    // The trailing separator lets callers append file names directly, as in folder + "patch.bin_".
    return path + "\\";
  }();
  return folder;
}

void WriteWholeFile(std::string_view path, std::span<const std::uint8_t> bytes) {
  pf::FileHandle file = pf::OpenFile(path, pf::OpenMode::kWriteExclusiveCreateAlways);
  QZ_FUZZ_CHECK(file.valid());
  // An empty file needs only to be created, so no write call is made.
  if (!bytes.empty()) {
    const auto written = pf::WriteFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    QZ_FUZZ_CHECK(written && *written == bytes.size());
  }
  QZ_FUZZ_CHECK(pf::CloseFile(file));
}

void WriteWholeFile(std::string_view path, std::string_view text) {
  WriteWholeFile(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<Bytes> ReadWholeFile(std::string_view path) {
  pf::FileHandle file = pf::OpenFile(path, pf::OpenMode::kReadExclusiveExisting);
  if (!file.valid()) return std::nullopt;
  Bytes bytes(pf::FileSize(file));
  bool whole = true;
  if (!bytes.empty()) {
    const auto read = pf::ReadFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    whole = read && *read == bytes.size();
  }
  static_cast<void>(pf::CloseFile(file));  // read only
  // A short read gives nothing rather than a partial file, so a comparison with expected bytes
  // fails.
  if (!whole) return std::nullopt;
  return bytes;
}

}  // namespace qz::fuzz
