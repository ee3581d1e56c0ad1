// A scratch installation and a run of its own over it: the application folder and the
// other target folders, a work folder holding the staged package, and the backup folder.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>

#include "apply/manifest_walk.h"
#include "run/run_state.h"
#include "scratch_folder.h"

namespace qz::test {

class Installation {
 public:
  // Points every folder of the run into a new scratch folder. The application folder,
  // the work folder and the backup folder exist; so do the folders of the sections
  // "Tools", "User", "Help", "Filters" and "Tutorial".
  Installation();

  const UpdateFolders& folders() const { return run.folders; }
  std::string App(std::string_view name) const { return run.folders.application + "\\" + std::string(name); }
  std::string Work(std::string_view name) const { return run.folders.work + std::string(name); }
  std::string Backup(std::string_view name) const { return run.folders.backup + std::string(name); }

  // Walks the manifest as the worker does, with the run's folders, manifest path, backup
  // choice and current entry, stamping the package's build.
  UpdateResult Walk();

  // Writes the manifest "temp1.cab"; every "\n" of the text becomes CR LF. Staged: the
  // walk takes it for the embedded one.
  void WriteManifest(std::string_view text);
  // Writes the parameter file "QZUpdate.ini" the same way, staged as the embedded one.
  void WriteParameterFile(std::string_view text);
  // Writes a staged chunk, SZDD-compressed, and stages it as the split would.
  void WriteChunk(std::string_view name, const Bytes& content);
  // Writes and stages a chunk's bytes as they are.
  void WriteChunkBytes(std::string_view name, const Bytes& bytes);

  ScratchFolder root;
  RunState run;

 private:
  // Stages a file written with these bytes, which stand in for the embedded package's.
  void Stage(const std::string& path, Bytes bytes);
  std::list<Bytes> embedded_;
};

// CR LF line ends for a text written with "\n".
std::string WithCrLf(std::string_view text);

// A main executable of `size` bytes: filler, the installation-data block at
// `block_at` (the marker and installation-specific bytes) and, when `build_at` is given
// (not npos), the build marker followed by "00390" and a NUL.
Bytes MainExecutable(std::size_t size, std::size_t block_at, std::size_t build_at);

// The bytes appended to the temporary folder's "RegLog.txt" since `from` (its earlier
// size, from RegLogSize()).
std::uint64_t RegLogSize();
std::string RegLogSince(std::uint64_t from);

}  // namespace qz::test
