// What this run staged in the work folder, each file with the embedded bytes it must hold.
//
// The work folder lies in the user's temporary folder, which every program of the user
// may write. So whatever the updater takes from there is first held and checked: held
// open so that nobody may write, rename or delete it while it is used (where the system
// enforces share modes), and compared with the bytes of the package embedded in the
// executable, which is what holds where the system does not.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/files.h"
#include "platform/scoped_file.h"

namespace qz {

class StagedFiles {
 public:
  // Remembers that `path` was staged with `bytes`, which stay valid while this lives (the
  // executable's own resources do until the process ends).
  void Add(std::string_view path, std::span<const std::uint8_t> bytes);

  // The embedded bytes of a staged file; nothing for a path this run did not stage. Paths
  // compare as Windows compares names, without regard to case.
  [[nodiscard]] std::optional<std::span<const std::uint8_t>> Find(std::string_view path) const;

  // The parameter file's embedded bytes, kept apart from the files above: the walk may
  // take any of those as a chunk, and delete it after use, but never the parameter file.
  // What the run reads from it (the command line the application is started with) is read
  // from these bytes, never from the staged file, which any program of the user may
  // rewrite while the run waits. Nothing when this run staged none.
  void SetParameterFile(std::span<const std::uint8_t> bytes) { parameter_file_ = bytes; }
  [[nodiscard]] std::optional<std::span<const std::uint8_t>> parameter_file() const { return parameter_file_; }

 private:
  std::unordered_map<std::string, std::span<const std::uint8_t>> files_;
  std::optional<std::span<const std::uint8_t>> parameter_file_;
};

// Holds a staged file open for reading while sharing only reading, once its content is
// exactly its embedded bytes. Nothing held when the path names no file this run staged,
// when the file cannot be held (another program has it open for writing), or when it
// holds anything else. Let it go after the file's last use, before it is deleted.
[[nodiscard]] platform::ScopedFile HoldIntact(const StagedFiles& staged, std::string_view path);

}  // namespace qz
