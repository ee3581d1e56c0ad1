/*
 * Writes a package description back out as text: the comment's lines behind "#", then the build,
 * accept and command lines, then one block per section that holds entries, in walk order. Every
 * field passes through Field, which quotes only where it must.
 */
#include "description_text.h"

#include <algorithm>

#include "format/accepted_builds.h"
#include "format/manifest_format.h"

namespace qz::package_tool {

namespace {

void RefuseUncarried(std::string_view value) {
  if (value.find_first_of("\r\n") != std::string_view::npos || value.find("${") != std::string_view::npos) {
    throw PackageError("\"" + std::string(value) + "\" cannot be written in a description");
  }
}

std::string Field(std::string_view value) {
  RefuseUncarried(value);
  const bool blanks = value.find_first_of(" \t") != std::string_view::npos;
  if (!blanks && !value.starts_with('"')) return std::string(value);
  // A quoted field cannot hold a quote itself, so a value that starts with a quote is always
  // refused here.
  if (value.find('"') != std::string_view::npos) {
    throw PackageError("\"" + std::string(value) + "\" cannot be written in a description");
  }
  return "\"" + std::string(value) + "\"";
}

// Padded to the width of "replace" so that the fields after the keyword line up; any other action
// value writes "replace".
std::string_view Keyword(EntryAction action) {
  switch (action) {
    case EntryAction::kPatch:
      return "patch  ";
    case EntryAction::kDelete:
      return "delete ";
    case EntryAction::kReplace:
      break;
  }
  return "replace";
}

}  // namespace

std::string DescriptionText(const PackageDescription& description, std::string_view comment) {
  std::string text;
  // Splits on newlines: a trailing newline adds no line, an inner empty line becomes a bare "#",
  // so "a\n\nb" gives "# a", "#", "# b".
  for (std::size_t start = 0; start < comment.size();) {
    const std::size_t end = std::min(comment.find('\n', start), comment.size());
    const std::string_view line = comment.substr(start, end - start);
    text.append(line.empty() ? "#" : "# ").append(line).append("\n");
    start = end + 1;
  }
  text += "build " + std::to_string(description.build) + "\n";
  for (const std::uint32_t sum : description.accepted_sums) text += "accept " + FormatBaseBuildSum(sum) + "\n";
  if (description.command) {
    RefuseUncarried(*description.command);
    text += "command " + *description.command + "\n";
  }
  for (const ManifestSection& section : kManifestSectionsInWalkOrder) {
    bool first = true;
    for (const PackageEntry& entry : description.entries) {
      if (entry.section != section.name) continue;
      if (first) text += "\nsection " + std::string(section.name) + "\n";
      first = false;
      text.append(Keyword(entry.action)).append(" ").append(Field(entry.dest));
      if (entry.action == EntryAction::kPatch) text.append("  ").append(Field(entry.old_file));
      if (entry.action != EntryAction::kDelete) text.append("  ").append(Field(entry.new_file));
      text += "\n";
    }
  }
  return text;
}

}  // namespace qz::package_tool
