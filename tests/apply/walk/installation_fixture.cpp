/*
 * Builds the scratch installation the walk tests run over: the constructor lays out every target
 * folder, the work folder and the backup folder under the scratch root, and the writers put files
 * in the work folder and register them in the run's staged set, so the walk takes them for the
 * embedded package. Walk passes the run's folders, manifest, staged set, backup choice and current
 * entry to ApplyManifest. The RegLog helpers work by byte offset: a test takes RegLogSize before
 * acting and RegLogSince after.
 */
#include "installation_fixture.h"

#include <gtest/gtest.h>

#include "apply/build_stamp.h"
#include "format/installation_data_block.h"
#include "common/product.h"
#include "package/package_constants.h"
#include "platform/files.h"
#include "szdd_encoder.h"

namespace qz::test {

namespace pf = qz::platform;

namespace {
void MakeFolder(const std::string& path) {
  const std::uint32_t error = pf::CreateFolder(path);
  // A folder that already exists counts as made.
  ASSERT_TRUE(error == 0 || error == pf::kErrorAlreadyExists) << path << ": " << error;
}

std::string RegLogPath() { return pf::TempFolder() + std::string(kErrorLogName); }
}  // namespace

Installation::Installation() {
  UpdateFolders& f = run.folders;
  f.application = root / "Orvane 7";
  f.tools = f.application + "\\Tools";
  f.user = root / "User";
  f.help = f.application + "\\Help";
  f.filters = f.application + "\\Filters";
  f.tutorial = f.application + "\\Tutorial";
  f.work = root / "QZUpdate\\";
  f.backup = f.application + "\\Backup\\";
  run.manifest_path = f.work + "temp1.cab";
  for (const std::string* folder : {&f.application, &f.tools, &f.user, &f.help, &f.filters, &f.tutorial}) {
    MakeFolder(*folder);
  }
  // The work and backup paths keep a trailing backslash so names can be appended directly; it is
  // cut off before the folder is created.
  MakeFolder(f.work.substr(0, f.work.size() - 1));
  MakeFolder(f.backup.substr(0, f.backup.size() - 1));
}

std::string WithCrLf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void Installation::Stage(const std::string& path, Bytes bytes) {
  WriteBytes(path, bytes);
  // A std::list never moves its elements when one is added, so the reference handed to staged.Add
  // stays valid for the Installation's life.
  run.staged.Add(path, embedded_.emplace_back(std::move(bytes)));
}

void Installation::WriteManifest(std::string_view text) {
  Stage(run.manifest_path, ToBytes(WithCrLf(text)));
}

UpdateResult Installation::Walk() {
  const StagedManifest manifest{run.manifest_path, run.folders.work};
  return ApplyManifest({.folders = run.folders,
                        .manifest = manifest,
                        .staged = run.staged,
                        .backup_enabled = run.flags.backup_enabled,
                        .current_entry = run.progress.current_entry,
                        .build = kPackageBuild});
}

void Installation::WriteParameterFile(std::string_view text) {
  const Bytes& bytes = embedded_.emplace_back(ToBytes(WithCrLf(text)));
  WriteBytes(Work("QZUpdate.ini"), bytes);
  run.staged.SetParameterFile(bytes);
}

void Installation::WriteChunk(std::string_view name, const Bytes& content) {
  Stage(Work(name), szdd::EncodeSzdd(content));
}

void Installation::WriteChunkBytes(std::string_view name, const Bytes& bytes) { Stage(Work(name), bytes); }

Bytes MainExecutable(std::size_t size, std::size_t block_at, std::size_t build_at) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 253) & 0xFF);
  const std::string block = std::string(kInstallationDataMarker) + "|user 1234|serial 99-8877|";
  std::copy(block.begin(), block.end(), bytes.begin() + static_cast<std::ptrdiff_t>(block_at));
  if (build_at != std::string::npos) {
    const std::string build = std::string(kBuildMarker) + "00390";
    std::copy(build.begin(), build.end(), bytes.begin() + static_cast<std::ptrdiff_t>(build_at));
    // The NUL ends the build string, so build_at plus the stamp's length must stay below size.
    bytes[build_at + build.size()] = 0;
  }
  return bytes;
}

std::uint64_t RegLogSize() {
  if (!pf::PathExists(RegLogPath())) return 0;
  return ReadBytes(RegLogPath()).size();
}

std::string RegLogSince(std::uint64_t from) {
  if (!pf::PathExists(RegLogPath())) return {};
  const std::string text = ReadText(RegLogPath());
  // An offset past the log's current end yields an empty string instead of letting substr throw.
  return from <= text.size() ? text.substr(from) : std::string();
}

}  // namespace qz::test
