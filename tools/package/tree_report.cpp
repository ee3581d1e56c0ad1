/*
 * Writes the tree report: the build and base-build sum lines from the main executable plan, one
 * file line per change, then the payload size. File lines pair comparison.changes[i] with
 * chosen.entries[i] and chosen.choices[i] by index, so chosen must come from ChooseTreeEntries on
 * the same comparison.
 */
#include "tree_report.h"

#include "format/accepted_builds.h"

namespace qz::package_tool {

namespace {

// Example: "a\tb" becomes "a b", so a name can never split a field or a line.
std::string Field(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// An absent size prints "-", as for both sizes of a deletion or the patch of an added file.
std::string SizeOrDash(const std::optional<std::uint64_t>& bytes) { return bytes ? std::to_string(*bytes) : "-"; }

std::string ActionOf(const TreeChange& change, EntryAction action) {
  if (change.kind == TreeChangeKind::kAdded) return "added";
  if (change.kind == TreeChangeKind::kRemoved) return "deleted";
  // A changed file's word depends on which record was stored: "patched" when the patch won,
  // "replaced" otherwise.
  return action == EntryAction::kPatch ? "patched" : "replaced";
}

}  // namespace

std::string TreeReportText(const TreeComparison& comparison, const TreeEntries& chosen,
                           const MainExecutablePlan& plan, std::uint64_t payload_bytes) {
  std::string text = "old-build\t" + (plan.old_build ? std::to_string(*plan.old_build) : std::string("none")) + "\n";
  text += "new-build\t" + std::to_string(plan.build) + "\n";
  for (const std::uint32_t sum : plan.accepted_sums) text += "accepts\t" + FormatBaseBuildSum(sum) + "\n";
  if (plan.sum_after_update) text += "leaves\t" + FormatBaseBuildSum(*plan.sum_after_update) + "\n";
  for (std::size_t i = 0; i < comparison.changes.size(); ++i) {
    const TreeChange& change = comparison.changes[i];
    const EntryChoice& choice = chosen.choices[i];
    const std::string& source = change.kind == TreeChangeKind::kRemoved ? change.old_source : change.new_source;
    text += "file\t" + Field(change.section) + "\t" + Field(change.dest) + "\t" +
            ActionOf(change, chosen.entries[i].action) + "\t" + Field(source) + "\t" +
            std::to_string(choice.stored_bytes) + "\t" + SizeOrDash(choice.patch_bytes) + "\t" +
            SizeOrDash(choice.replacement_bytes) + "\n";
  }
  text += "payload\t" + std::to_string(payload_bytes) + "\n";
  return text;
}

}  // namespace qz::package_tool
