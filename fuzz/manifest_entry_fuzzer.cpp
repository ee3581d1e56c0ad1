// The manifest entry reader over manifests of any text, staged as a file and read through
// the platform's profile functions (their parsed copy of the file included): what it
// gives must be what the profile text says, and a Dest and chunk path must fit their
// buffers. The same file is written anew for every input, often within one clock tick and
// at the same size, so a parsed copy kept past a change of the file shows as a difference.
// A value written through the platform afterwards must read back from the file's bytes.
// Then the walk over the manifest, in an installation whose "Tools" folder is the
// application folder (a section's folder comes from the registry and may be): no entry it
// applies names one of the updater's own names (the rule written here again from the
// names alone) or is another applied destination's patch output, an update with an entry
// it refuses never completes, and what the updater keeps in the application folder stays
// as it was.
//
// Input: an entry number (i16), a section, a key and value to write, then the manifest.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apply/discard_file.h"
#include "apply/manifest_entries.h"
#include "apply/manifest_walk.h"
#include "common/product.h"
#include "common/shared_value.h"
#include "common/text.h"
#include "common/update_folders.h"
#include "fuzz_support.h"
#include "package/manifest.h"
#include "package/staged_files.h"
#include "platform/files.h"
#include "format/profile_text.h"
#include "format/profile_values.h"
#include "platform/profile.h"
#include "recording_ui.h"

namespace {

namespace pf = qz::platform;

constexpr std::string_view kUntouched = "left from an earlier entry";

// A manifest with more entries in the walked sections than this is not walked: a walk's
// time grows with its entries, and the names are what is fuzzed, not their number.
constexpr long kMostEntriesWalked = 64;

// Files the updater keeps in the application folder, which no walk may change: its
// backup folder's, and an original set aside beside a destination that is not there (a
// walk removes a stale one only beside a destination that exists).
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kKept = {{
    {"Backup\\Log.txt", "File:Readme.txt on 01/02/03 04:05:06\r\n"},
    {"Backup\\QZBackup.lst", "Readme.txt\r\n"},
    {"Notes.txt~old", "an original"},
}};

std::string Key(int number, std::string_view field) { return "File" + std::to_string(number) + std::string(field); }

void CheckEntry(const qz::StagedManifest& manifest, const std::string& text, const std::string& section,
                std::int16_t number) {
  std::string dest(kUntouched);
  std::string chunk_path(kUntouched);
  const int action = qz::ReadManifestEntry(manifest, section, number, dest, chunk_path);

  QZ_FUZZ_CHECK(action == qz::ReadProfileIntFromText(text, section, Key(number, "Flag"), 0));
  if (action == qz::kActionNone) {
    QZ_FUZZ_CHECK(dest == kUntouched && chunk_path == kUntouched);
    return;
  }
  QZ_FUZZ_CHECK(dest == qz::ReadProfileStringFromText(text, section, Key(number, "Dest"), "",
                                                         qz::kManifestValueBufferSize));
  QZ_FUZZ_CHECK(dest.size() < qz::kManifestValueBufferSize);
  if (action == qz::kActionDelete) {
    QZ_FUZZ_CHECK(chunk_path == kUntouched);
    return;
  }
  const std::string chunk_name = qz::ReadProfileStringFromText(text, section, Key(number, "CAB"), "",
                                                                  qz::kManifestValueBufferSize);
  QZ_FUZZ_CHECK(chunk_path == qz::CutToBuffer(manifest.work_folder + chunk_name, 2048));
}

// A value written through the platform reads back from the file's new bytes.
void CheckWrite(const qz::StagedManifest& manifest, const std::string& text, const std::string& section,
                const std::string& key, const std::string& value, std::int16_t number) {
  if (key.empty() || !pf::WriteProfileString(section, key, value, manifest.path)) return;
  const std::optional<qz::fuzz::Bytes> written = qz::fuzz::ReadWholeFile(manifest.path);
  QZ_FUZZ_CHECK(written.has_value());
  const std::string written_text(written->begin(), written->end());
  QZ_FUZZ_CHECK(written_text == qz::WithProfileValue(text, section, key, value));
  QZ_FUZZ_CHECK(pf::ReadProfileString(section, key, "", 2000, manifest.path) ==
                qz::ReadProfileStringFromText(written_text, section, key, "", 2000));
  CheckEntry(manifest, written_text, section, number);
}

std::string Folded(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

// Whether a Dest names what the updater keeps for itself: the journal or the backup
// folder at the top of its folder, or a last name that ends in a suffix of the walk's
// that no product's file ends in.
bool IsOwnName(std::string_view dest) {
  std::string name = Folded(dest);
  if (name.starts_with('\\')) name.erase(0, 1);
  if (name == "QZUPDATE.JOURNAL" || name == "BACKUP" || name.starts_with("BACKUP\\")) return true;
  const std::string last = name.substr(name.rfind('\\') + 1);
  return last.ends_with("~OLD") || last.ends_with("~NEW") || last.ends_with("~CPY") || last.ends_with("~PCH");
}

// One path however it is spelt: letters folded, a run of backslashes as one.
std::string PathKey(std::string_view path) {
  std::string key;
  for (const char c : Folded(path)) {
    if (c != '\\' || key.empty() || key.back() != '\\') key += c;
  }
  return key;
}

long WalkedEntryCount(const std::string& text) {
  long count = 0;
  for (const char* section : {"Core", "Tools"}) {
    count += std::max(qz::ReadProfileIntFromText(text, section, "NumFiles", 0), 0);
  }
  return count;
}

// A folder and everything in it, whatever the walk left there.
void RemoveTree(const std::string& folder) {
  for (const pf::FolderEntry& entry : pf::ListFolder(folder + "\\*.*")) {
    if (entry.name == "." || entry.name == "..") continue;
    const std::string path = folder + "\\" + entry.name;
    if (entry.is_directory) {
      RemoveTree(path);
    } else {
      QZ_FUZZ_CHECK(qz::DiscardFile(path));
    }
  }
  QZ_FUZZ_CHECK(pf::RemoveFolder(folder));
}

void CheckWalk(const qz::StagedManifest& manifest, const std::string& text) {
  if (WalkedEntryCount(text) > kMostEntriesWalked) return;
  qz::UpdateFolders folders;
  folders.application = qz::fuzz::WorkFolder() + "Orvane 7";
  folders.tools = folders.application;
  folders.work = manifest.work_folder;
  folders.backup = folders.application + "\\Backup\\";
  QZ_FUZZ_CHECK(pf::CreateFolder(folders.application) == 0);
  QZ_FUZZ_CHECK(pf::CreateFolder(folders.application + "\\Backup") == 0);
  for (const auto& [name, content] : kKept) {
    qz::fuzz::WriteWholeFile(folders.application + "\\" + std::string(name), content);
  }
  // Staged anew: the reader's checks before may have changed the file.
  qz::fuzz::WriteWholeFile(manifest.path, text);
  qz::StagedFiles staged;
  staged.Add(manifest.path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});

  // What the walk will apply.
  const qz::ManifestPlan plan = qz::ReadManifestPlan(folders, manifest);
  bool any_refused = false;
  std::vector<std::string> applied;  // the keys of the destinations it changes
  for (const qz::ManifestEntry& e : plan.entries) {
    if (!qz::IsFileAction(e.action)) continue;
    any_refused = any_refused || e.dest_refused;
    if (e.dest_refused) continue;
    QZ_FUZZ_CHECK(!IsOwnName(e.dest));
    applied.push_back(PathKey(qz::JoinWalkPath(e.folder, e.dest)));
  }
  for (const std::string& destination : applied) {
    QZ_FUZZ_CHECK(std::find(applied.begin(), applied.end(), destination + "TEMP") == applied.end());
  }

  // The walk itself. Only the manifest is staged, so the entries that complete are mostly
  // deletions.
  qz::test::RecordingUi::Reset();
  qz::SharedValue<std::int16_t> current_entry;
  const qz::UpdateResult result = qz::ApplyManifest(
      {.folders = folders, .manifest = manifest, .staged = staged, .current_entry = current_entry, .build = 391});
  QZ_FUZZ_CHECK(!any_refused || result != qz::UpdateResult::kComplete);
  for (const auto& [name, content] : kKept) {
    const std::optional<qz::fuzz::Bytes> kept =
        qz::fuzz::ReadWholeFile(folders.application + "\\" + std::string(name));
    QZ_FUZZ_CHECK(kept && std::string(kept->begin(), kept->end()) == content);
  }
  RemoveTree(folders.application);
  // The error log grows by a line per failed entry; one that stays would grow without end.
  static_cast<void>(pf::DeleteFile(pf::TempFolder() + std::string(qz::kErrorLogName)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qz::fuzz::FuzzInput input({data, size});
  const auto number = static_cast<std::int16_t>(input.TakeU16());
  const std::string section = input.TakeText();
  const std::string key = input.TakeText();
  const std::string value = input.TakeText();
  const std::string text = input.RestAsText();

  const qz::StagedManifest manifest{.path = qz::fuzz::WorkFolder() + "temp1.cab",
                                    .work_folder = qz::fuzz::WorkFolder()};
  qz::fuzz::WriteWholeFile(manifest.path, text);
  CheckEntry(manifest, text, section, number);
  CheckEntry(manifest, text, section, static_cast<std::int16_t>(number + 1));
  QZ_FUZZ_CHECK(pf::ReadProfileInt("General", "TotalFiles", -1, manifest.path) ==
                qz::ReadProfileIntFromText(text, "General", "TotalFiles", -1));

  CheckWrite(manifest, text, section, key, value, number);
  CheckWalk(manifest, text);
  return 0;
}
