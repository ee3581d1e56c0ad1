/*
 * Models a power cut on the files under a prefix. ContentsByIdentity records every regular file's
 * bytes before a run, and CutPower afterwards rewrites each file to the bytes it would hold on the
 * disk. Those bytes come from the power log if the file was flushed, else from the recorded copy,
 * cut or zero-padded to the file's current length. Both walk the same regular, non-symlink files
 * and key them by FileIdentity, so a file renamed during the run still finds its bytes.
 * ContentsByIdentity must therefore run before the updater starts.
 */
#include "power_cut.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "demo_expectations.h"
#include "power_log.h"

namespace qz::sweep {

namespace fs = std::filesystem;

namespace {

// Rewrites a file's bytes where it is (its identity and attributes stay); a read-only
// file is made writable for the moment.
void Rewrite(const fs::path& path, const std::string& bytes) {
  // The old permissions are saved before owner_write is added, so the replace below restores them
  // exactly, a read-only file included.
  const fs::perms perms = fs::status(path).permissions();
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  fs::permissions(path, perms, fs::perm_options::replace);
}

std::vector<fs::path> RegularFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // is_regular_file follows a symlink, so the second test is what keeps a link to a regular file
    // out.
    if (entry.is_regular_file() && !entry.is_symlink()) files.push_back(entry.path());
  }
  return files;
}

}  // namespace

std::map<std::string, std::string> ContentsByIdentity(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const fs::path& file : RegularFiles(folder)) {
    if (const std::optional<std::string> identity = FileIdentity(file)) contents[*identity] = ReadWholeFile(file);
  }
  return contents;
}

std::size_t CutPower(const fs::path& folder, const std::map<std::string, std::string>& before,
                     const fs::path& power_log) {
  std::size_t changed = 0;
  for (const fs::path& file : RegularFiles(folder)) {
    const std::optional<std::string> identity = FileIdentity(file);
    if (!identity) continue;
    std::string durable;
    // A logged flush outranks the bytes from before the run. A file in neither place was made and
    // never flushed during the run, so durable stays empty and the file turns into zeros.
    if (fs::exists(power_log / *identity)) {
      durable = ReadWholeFile(power_log / *identity);
    } else if (const auto found = before.find(*identity); found != before.end()) {
      durable = found->second;
    }
    const std::string now = ReadWholeFile(file);
    // With 10 durable bytes and a 4-byte file, the first 4 are kept; with 3 durable bytes and a
    // 6-byte file, those 3 are followed by 3 zeros.
    std::string after = durable.substr(0, std::min(durable.size(), now.size()));
    after.resize(now.size(), '\0');
    // Only files whose bytes actually differ are rewritten and counted.
    if (after != now) {
      Rewrite(file, after);
      ++changed;
    }
  }
  return changed;
}

}  // namespace qz::sweep
