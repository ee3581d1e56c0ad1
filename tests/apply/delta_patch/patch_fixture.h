// A scratch folder holding the three files of one patch application: the old file, the
// patch file and the output beside the old file under its "Temp" name.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "apply/delta_patch.h"
#include "patch_writer.h"
#include "platform/files.h"
#include "recording_ui.h"
#include "scratch_folder.h"

namespace qz::test {

inline const ShownMessage kUnknownErrorBox{"Orvane Updater", "An Unknow Error Occured.",
                                           platform::MessageStyle::kOk};
inline const ShownMessage kChecksumErrorBox{
    "Orvane Updater", "The patch was not applied successfully, because of a checksum error",
    platform::MessageStyle::kOk};

// Bytes made of parts, and a part of bytes, for building old and new files.
inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

class PatchFixture {
 public:
  std::string old_path() const { return scratch_ / "Target.dll"; }
  std::string patch_path() const { return scratch_ / "temp2.cab_"; }
  std::string output_path() const { return old_path() + "Temp"; }
  const ScratchFolder& scratch() const { return scratch_; }

  void WriteOld(const Bytes& bytes) {
    WriteBytes(old_path(), bytes);
    old_ = bytes;
  }
  void WritePatch(const Bytes& bytes) {
    WriteBytes(patch_path(), bytes);
    patch_ = bytes;
  }

  // Runs the patcher on slots filled as the manifest walk fills them, and checks that the
  // old file and the patch file are as they were written.
  bool Apply(const std::string& output = {}) {
    const bool applied = ApplyOnly(output);
    ExpectInputsUnchanged();
    return applied;
  }

  bool ApplyOnly(const std::string& output = {}) {
    FileSlot patch_slot, old_slot, output_slot;
    FillFileSlot(patch_slot, patch_path(), 0);
    FillFileSlot(old_slot, old_path(), 0);
    FillFileSlot(output_slot, output.empty() ? output_path() : output, 0);
    return ApplyDeltaPatch(patch_slot, old_slot, output_slot);
  }

  void ExpectInputsUnchanged() {
    if (old_) {
      EXPECT_EQ(ReadBytes(old_path()), *old_) << "the old file changed";
    }
    if (patch_) {
      EXPECT_EQ(ReadBytes(patch_path()), *patch_) << "the patch file changed";
    }
  }

 private:
  ScratchFolder scratch_;
  std::optional<Bytes> old_;
  std::optional<Bytes> patch_;
};

}  // namespace qz::test
