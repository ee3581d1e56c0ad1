// The journal's text: what its writer records for a folder and a Dest is read back as the
// file it named (and every cut of it as a record cut off, never damage), and no text the
// reader accepts names a file outside the walked folders.
//
// Input: a folder, a Dest, then the journal's text (read with that folder walked).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apply/journal_text.h"
#include "apply/manifest_entries.h"
#include "format/dest_rule.h"
#include "format/windows_path.h"
#include "fuzz_input.h"
#include "fuzz_support.h"

namespace {

// The file a journal line names, as Windows resolves it; nothing for "committed".
std::optional<std::string> NamedFile(std::string_view line) {
  for (std::string_view tag : {qz::kJournalOriginalTag, qz::kJournalNewTag, qz::kJournalPatchTag}) {
    if (line.starts_with(tag)) return qz::WindowsPathKey(line.substr(tag.size()));
  }
  return std::nullopt;
}

// Whether a resolved path lies inside a resolved folder, by a name that climbs nowhere.
bool Inside(const std::string& key, const std::string& folder_key) {
  const std::string prefix = folder_key + "\\";
  if (key.size() <= prefix.size() || !key.starts_with(prefix)) return false;
  const std::string name = "\\" + key.substr(prefix.size()) + "\\";
  return name.find("\\..\\") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qz::fuzz::FuzzInput input({data, size});
  const std::string folder = input.TakeText();
  const std::string dest = input.TakeText();
  const std::string text = input.RestAsText();
  const std::vector<std::string> folders{folder};
  const std::string folder_key = qz::WindowsPathKey(folder);
  // A folder the walk can hold: a drive's or a share's folder, not a bare root, and no
  // control character (which no Windows path holds).
  const bool real_folder =
      qz::NameInsideFolder(folder + "\\x", folder).has_value() &&
      std::none_of(folder.begin(), folder.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });

  if (real_folder && qz::CheckDest(dest) == qz::DestRefusal::kNone) {
    const std::string path = qz::JoinWalkPath(folder, dest);
    if (path.size() + 1 < qz::kWalkPathBufferSize) {  // not cut by the walk's buffer
      std::string dest_key = qz::WindowsPathKey(dest);
      while (dest_key.starts_with('\\')) dest_key.erase(0, 1);
      QZ_FUZZ_CHECK(qz::WindowsPathKey(path) == folder_key + "\\" + dest_key);
      const std::string line = std::string(qz::kJournalNewTag) + path;
      const auto lines = qz::ParseJournalText(line + "\r\n", folders);
      QZ_FUZZ_CHECK(lines && *lines == std::vector<std::string>{line});
      const auto torn = qz::ParseJournalText(line.substr(0, dest.size() % line.size()), folders);
      QZ_FUZZ_CHECK(torn && torn->empty());
    }
  }

  if (const auto lines = qz::ParseJournalText(text, folders)) {
    for (std::size_t i = 0; i < lines->size(); ++i) {
      const std::optional<std::string> file = NamedFile((*lines)[i]);
      if (!file) {
        QZ_FUZZ_CHECK((*lines)[i] == qz::kJournalCommitted && i + 1 == lines->size());
        continue;
      }
      QZ_FUZZ_CHECK(Inside(*file, folder_key));
    }
  }
  return 0;
}
