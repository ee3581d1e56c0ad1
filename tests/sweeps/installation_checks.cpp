#include "installation_checks.h"

#include <map>
#include <optional>
#include <set>

#include "format/ascii.h"

namespace qz::sweep {

namespace fs = std::filesystem;

namespace {

constexpr char kBackupFolder[] = "Backup";
constexpr char kBackupLog[] = "Log.txt";
// The list of what the updater made in the backup folder, for the next backed-up run.
constexpr char kBackupList[] = "QZBackup.lst";
constexpr char kApplicationReport[] = "Orvane7.report.txt";
constexpr char kCurStatComplete[] = "3";

enum class State { kOld, kNew, kNeither };

// Old and new are told apart first by the new bytes: a file that the update leaves as it
// was is both, and counts as new.
State StateOf(const Destination& destination, const fs::path& app) {
  const fs::path file = app / destination.path;
  std::optional<std::string> now;
  if (fs::is_regular_file(file)) {
    now = ReadWholeFile(file);
  } else if (fs::exists(file)) {
    return State::kNeither;  // a folder or the like where a file belongs
  }
  if (now == destination.after) return State::kNew;
  if (now == destination.before) return State::kOld;
  return State::kNeither;
}

std::string Describe(const Destination& destination, const fs::path& app) {
  const fs::path file = app / destination.path;
  if (!fs::exists(file)) return destination.path + " is missing";
  if (!fs::is_regular_file(file)) return destination.path + " is not a file";
  const std::string now = ReadWholeFile(file);
  const std::size_t expected = destination.after ? destination.after->size() : destination.before->size();
  return destination.path + " holds neither its old nor its new bytes (" + std::to_string(now.size()) +
         " bytes, " + std::to_string(expected) + " expected)";
}

bool IsApplicationReport(const std::string& path) { return path.rfind(kApplicationReport, 0) == 0; }

// [Status] "CurStat" of a parameter file; nothing when the file, the section or the key is
// not there. Section and key names without regard to case, as the profile functions read them.
std::optional<std::string> CurStat(const fs::path& parameter_file) {
  if (parameter_file.empty()) return std::nullopt;
  const std::string text = ReadWholeFile(parameter_file);
  bool in_status = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (!line.empty() && line[0] == '[') {
      in_status = LowerAsciiCopy(line) == "[status]";
    } else if (in_status && LowerAsciiCopy(line).rfind("curstat=", 0) == 0) {
      return line.substr(8);
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<CheckFailure> CheckInstallation(const DemoExpectations& demo, const fs::path& prefix, Expected expected) {
  std::vector<CheckFailure> failures;
  const fs::path app = ApplicationFolder(prefix);

  std::size_t new_count = 0;
  std::size_t old_count = 0;
  std::set<std::string> known;
  for (const Destination& destination : demo.destinations) {
    known.insert(destination.path);
    switch (StateOf(destination, app)) {
      case State::kNew: ++new_count; break;
      case State::kOld: ++old_count; break;
      case State::kNeither: failures.push_back({"destination", Describe(destination, app)}); break;
    }
  }
  const std::size_t total = demo.destinations.size();
  const bool wholly_new = new_count == total;
  // A file the update leaves alone counts as new; wholly old is then every changed one old.
  std::size_t unchanged = 0;
  for (const Destination& destination : demo.destinations) unchanged += destination.before == destination.after ? 1 : 0;
  const bool wholly_old = old_count + unchanged == total && new_count == unchanged;

  if (fs::exists(app)) {
    for (auto entry = fs::recursive_directory_iterator(app); entry != fs::recursive_directory_iterator(); ++entry) {
      const std::string path = fs::relative(entry->path(), app).generic_string();
      if (path == kBackupFolder) {
        entry.disable_recursion_pending();
        continue;
      }
      if (entry->is_directory() || known.count(path) == 1 || IsApplicationReport(path)) continue;
      failures.push_back({"leftover", path});
    }
  }

  const fs::path backup = app / kBackupFolder;
  if (fs::is_directory(backup)) {
    // A Dest that keeps a folder below its first ("\\Presets\\Sharpen.ini") has its backup in
    // that folder of the backup folder.
    for (const auto& entry : fs::recursive_directory_iterator(backup)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_directory()) continue;
      if ((name == kBackupLog || name == kBackupList) && entry.is_regular_file()) continue;
      const auto originals = demo.originals_by_name.find(name);
      if (!entry.is_regular_file()) {
        failures.push_back({"backup", "Backup/" + name + " is not a file"});
      } else if (originals == demo.originals_by_name.end()) {
        failures.push_back({"backup", "Backup/" + name + " is not the name of an original"});
      } else if (originals->second.count(ReadWholeFile(entry.path())) == 0) {
        failures.push_back({"backup", "Backup/" + name + " is not the original's bytes"});
      }
    }
  }

  if (!wholly_new && !wholly_old) {
    failures.push_back({"all-or-nothing", std::to_string(new_count - unchanged) + " of " +
                                              std::to_string(total - unchanged) + " changed files are new"});
  }

  const std::optional<std::string> cur_stat = CurStat(ParameterFile(prefix));
  const bool complete_status = cur_stat == std::string(kCurStatComplete);
  if (complete_status != wholly_new) {
    failures.push_back({"status", "CurStat " + (cur_stat ? "\"" + *cur_stat + "\"" : std::string("absent")) +
                                      (wholly_new ? " with the installation wholly new"
                                                  : " with the installation not wholly new")});
  }
  if (expected == Expected::kComplete && !(wholly_new && complete_status)) {
    failures.push_back({"complete", std::to_string(new_count) + " of " + std::to_string(total) +
                                        " files new, CurStat " + (cur_stat ? *cur_stat : std::string("absent"))});
  }
  return failures;
}

}  // namespace qz::sweep
