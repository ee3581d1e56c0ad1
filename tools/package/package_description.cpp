/*
 * Parses the package description text, line by line, into a PackageDescription. Each line becomes
 * a Line that trims it, splits off blank-separated or double-quoted fields and expands ${NAME}
 * from the caller's definitions; the first field is the keyword that picks the parser for the
 * rest. Section state carries from line to line: each entry takes the name of the latest section
 * line. Every refusal throws PackageError with the 1-based line number, so parsing stops at the
 * first one.
 */
#include "package_description.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "format/accepted_builds.h"
#include "format/dest_rule.h"
#include "common/text.h"
#include "format/ascii.h"
#include "format/manifest_format.h"

namespace qz::package_tool {

namespace {


// '\r' counts as blank, so CRLF text parses like LF text.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// One line of the description, taken apart into its keyword and the rest.
class Line {
 public:
  // rest_ is a view into the caller's text and definitions_ a reference, so both must outlive the
  // Line.
  Line(int number, std::string_view text, const Definitions& definitions)
      : number_(number), rest_(Trim(text)), definitions_(definitions) {}

  [[noreturn]] void Fail(const std::string& message) const {
    throw PackageError("line " + std::to_string(number_) + ": " + message);
  }

  int number() const { return number_; }
  bool IsEmptyOrComment() const { return rest_.empty() || rest_.front() == '#'; }

  // The rest of the line as it stands, blanks and quotes included; "${NAME}" replaced.
  std::string Rest(std::string_view what) {
    if (rest_.empty()) Fail("missing " + std::string(what));
    // Leaves rest_ empty, so a following ExpectEnd always passes.
    return Expand(std::exchange(rest_, std::string_view()));
  }

  // The next blank-separated field, or a field in double quotes; "${NAME}" replaced.
  std::string Field(std::string_view what) {
    rest_ = Trim(rest_);
    if (rest_.empty()) Fail("missing " + std::string(what));
    std::string_view field;
    if (rest_.front() == '"') {
      const std::size_t close = rest_.find('"', 1);
      if (close == std::string_view::npos) Fail("a quote is not closed");
      // For "Old Settings.ini" x, the field is Old Settings.ini and x is left; the first quote
      // after the opening one closes the field, so a quoted field cannot hold a double quote.
      field = rest_.substr(1, close - 1);
      rest_.remove_prefix(close + 1);
      // Refuses text glued to a closing quote, such as "a"b.
      if (!rest_.empty() && !IsBlank(rest_.front())) Fail("a blank must follow a quoted field");
    } else {
      const auto end = std::find_if(rest_.begin(), rest_.end(), IsBlank);
      field = rest_.substr(0, static_cast<std::size_t>(end - rest_.begin()));
      rest_.remove_prefix(field.size());
    }
    rest_ = Trim(rest_);
    // Expansion runs after the field is split off, so a defined value that holds blanks stays
    // within one field.
    return Expand(field);
  }

  void ExpectEnd() const {
    if (!rest_.empty()) Fail("unexpected \"" + std::string(rest_) + "\"");
  }

 private:
  std::string Expand(std::string_view field) const {
    std::string expanded;
    for (;;) {
      const std::size_t open = field.find("${");
      if (open == std::string_view::npos) break;
      const std::size_t close = field.find('}', open);
      if (close == std::string_view::npos) Fail("\"${\" without \"}\"");
      const std::string_view name = field.substr(open + 2, close - open - 2);
      const auto definition = definitions_.find(name);
      if (definition == definitions_.end()) Fail("\"" + std::string(name) + "\" is not defined");
      expanded.append(field.substr(0, open)).append(definition->second);
      // Scanning resumes after the brace in the unexpanded text, so a value is never expanded
      // again: with A=x and B=${A}, "${B}/y" gives "${A}/y".
      field.remove_prefix(close + 1);
    }
    return expanded.append(field);
  }

  int number_;
  std::string_view rest_;
  const Definitions& definitions_;
};

int ParseBuild(Line& line) {
  const std::string text = line.Field("build number");
  line.ExpectEnd();
  // Five digits at most keeps stoi from overflowing; signs and empty text fail the digit test and
  // become -1, which the range check then reports.
  const bool digits = !text.empty() && text.size() <= 5 &&
                      std::all_of(text.begin(), text.end(),
                                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  const int build = digits ? std::stoi(text) : -1;
  if (build < 0 || build > kMostBuildNumber) line.Fail("the build number must be 0 to " + std::to_string(kMostBuildNumber));
  return build;
}

std::uint32_t ParseAcceptedSum(Line& line, const std::vector<std::uint32_t>& earlier) {
  const std::string text = line.Field("base-build sum");
  line.ExpectEnd();
  const std::optional<std::uint32_t> sum = ParseBaseBuildSum(text);
  if (!sum) line.Fail("\"" + text + "\" is no base-build sum (0x and up to eight hexadecimal digits)");
  // Duplicates are compared by value, so two spellings of one sum collide.
  if (std::find(earlier.begin(), earlier.end(), *sum) != earlier.end()) {
    line.Fail(FormatBaseBuildSum(*sum) + " is accepted twice");
  }
  // Checked after the duplicate test and before the caller's push, so exactly kMostAcceptedBuilds
  // sums are allowed and the next one fails.
  if (earlier.size() == kMostAcceptedBuilds) {
    line.Fail("more than " + std::to_string(kMostAcceptedBuilds) + " accepted base builds");
  }
  return *sum;
}

PackageEntry ParseEntry(Line& line, EntryAction action, const std::string& section) {
  PackageEntry entry;
  entry.section = section;
  entry.action = action;
  entry.line = line.number();
  entry.dest = line.Field("destination");
  if (const DestRefusal refusal = CheckDest(entry.dest); refusal != DestRefusal::kNone) {
    line.Fail("the destination " + std::string(DescribeDestRefusal(refusal)) + ": \"" + entry.dest + "\"");
  }
  // Fields come as destination, then the old file for a patch, then the new file unless deleting;
  // ExpectEnd refuses anything left over.
  if (action == EntryAction::kPatch) entry.old_file = line.Field("old file");
  if (action != EntryAction::kDelete) entry.new_file = line.Field("new file");
  line.ExpectEnd();
  return entry;
}

}  // namespace


PackageDescription ParseDescription(std::string_view text, const Definitions& definitions) {
  PackageDescription description;
  bool has_build = false;
  std::optional<ManifestSection> section;
  int number = 0;
  // Splits on '\n' only; a last line without a newline is still read.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    // number counts every line, blank and comment lines included, so reported numbers match the
    // text's own line numbers.
    Line line(++number, text.substr(start, end - start), definitions);
    start = end + 1;
    if (line.IsEmptyOrComment()) continue;

    const std::string keyword = line.Field("keyword");
    if (keyword == "build") {
      if (has_build) line.Fail("a second build line");
      description.build = ParseBuild(line);
      has_build = true;
    } else if (keyword == "accept") {
      description.accepted_sums.push_back(ParseAcceptedSum(line, description.accepted_sums));
    } else if (keyword == "command") {
      if (description.command) line.Fail("a second command line");
      description.command = line.Rest("command line");
    } else if (keyword == "section") {
      const std::string name = line.Rest("section name");
      // The name is the whole rest of the line, so a section name may hold blanks without quotes.
      section = FindManifestSection(name);
      if (!section) line.Fail("there is no section \"" + name + "\"");
    } else if (keyword == "replace" || keyword == "patch" || keyword == "delete") {
      if (!section) line.Fail("an entry before the first section line");
      // Such a section's entries would never be applied, so giving it any is refused.
      if (section->walk_position == 0) {
        line.Fail("section \"" + std::string(section->name) + "\" is never walked: it holds no entries");
      }
      const EntryAction action = keyword == "replace" ? EntryAction::kReplace
                                 : keyword == "patch" ? EntryAction::kPatch
                                                      : EntryAction::kDelete;
      description.entries.push_back(ParseEntry(line, action, std::string(section->name)));
      // Checked after the push, so exactly kMostManifestEntries entries are accepted.
      if (description.entries.size() > static_cast<std::size_t>(kMostManifestEntries)) line.Fail("more than " + std::to_string(kMostManifestEntries) + " entries");
    } else {
      line.Fail("unknown keyword \"" + keyword + "\"");
    }
  }
  // Reported without a line number, since no single line is at fault.
  if (!has_build) throw PackageError("the description has no build line");
  return description;
}

}  // namespace qz::package_tool
