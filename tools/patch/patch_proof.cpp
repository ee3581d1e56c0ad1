/*
 * Proves a patch by running the real patcher on real files. It writes the old image and the patch
 * into the work folder, opens three file slots and runs ApplyDeltaPatch. It then reads the output
 * back and compares it with the new image, and deletes all three files whatever the outcome.
 */
#include "patch_proof.h"

#include <optional>

#include "apply/delta_patch.h"
#include "apply/file_slot.h"
#include "platform/files.h"

namespace qz::patch {

namespace {

namespace pf = qz::platform;

bool WriteWholeFile(const std::string& path, const Bytes& bytes) {
  FileSlot slot;
  FillFileSlot(slot, path, 0);
  if (!slot.Open(SlotMode::kWrite)) return false;
  const bool written = slot.WriteAll(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  slot.Close();
  return written;
}

std::optional<Bytes> ReadWholeFile(const std::string& path) {
  FileSlot slot;
  FillFileSlot(slot, path, 0);
  if (!slot.Open(SlotMode::kRead)) return std::nullopt;
  // The buffer is sized from the slot before reading, so a short read makes ReadExact fail and the
  // whole read yields nullopt.
  Bytes bytes(slot.Size());
  const bool read = slot.ReadExact(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  slot.Close();
  if (!read) return std::nullopt;
  return bytes;
}

}  // namespace

std::string ProofFolder() { return pf::TempFolder() + "QZPatchProof\\"; }

bool ProvePatch(const Bytes& old_image, const Bytes& new_image, const Bytes& patch,
                std::string_view work_folder) {
  const std::string folder(work_folder);
  static_cast<void>(pf::CreateFolder(folder));  // an existing folder is as good
  // Named as the manifest walk names them: the expanded chunk, the destination and the
  // destination's "Temp" output.
  const std::string patch_path = folder + "temp2.cab_";
  const std::string old_path = folder + "Proof.dll";
  const std::string output_path = old_path + "Temp";

  // The && means the patch file is written only once the old file has been.
  bool proved = WriteWholeFile(old_path, old_image) && WriteWholeFile(patch_path, patch);
  if (proved) {
    FileSlot patch_slot, old_slot, output_slot;
    FillFileSlot(patch_slot, patch_path, 0);
    FillFileSlot(old_slot, old_path, 0);
    FillFileSlot(output_slot, output_path, 0);
    // An unreadable output is nullopt, which never equals a Bytes, so it fails the proof like a
    // wrong output.
    proved = ApplyDeltaPatch(patch_slot, old_slot, output_slot) &&
             ReadWholeFile(output_path) == new_image;
  }
  // clean-up or setup: what cannot go does not matter here
  for (const std::string& path : {patch_path, old_path, output_path}) static_cast<void>(pf::DeleteFile(path));
  return proved;
}

}  // namespace qz::patch
