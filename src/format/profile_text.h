// A profile (INI) file's text as the system's profile functions see it: finding a key's
// value and changing it. Pure: text in, result out. The posix backend's profile functions
// read and write through it; the package check reads a package's parameter file and
// manifest with it, so both see the same keys.
//
// A line whose first non-blank character is "[" and that holds a "]" opens a section,
// named by the text between them; the lines before the first section form the section
// with the empty name. Any other non-blank line is a key: the text before its first "="
// names it and the text after is its value; a line without "=" is a key without a value.
// Names and values are taken without the blanks around them; names match without regard
// to letter case. When a section or a key appears twice, only the first one counts.
// Lines end with CR LF, LF or CR.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qz {

// A profile text with its keys filed by section and name, so that finding a value takes
// the same time however long the file is. Keeps its own copy of the text.
class ProfileIndex {
 public:
  explicit ProfileIndex(std::string text);
  ProfileIndex(const ProfileIndex&) = delete;
  ProfileIndex& operator=(const ProfileIndex&) = delete;

  // As FindProfileValue on the text.
  [[nodiscard]] std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;
  [[nodiscard]] const std::string& text() const { return text_; }

  // The named sections that count (the first of each name), as the file spells them, in
  // the file's order; and the names of a section's keys that count, in lower case. For
  // those that check a file's keys rather than look one up.
  [[nodiscard]] const std::vector<std::string_view>& section_names() const { return section_names_; }
  [[nodiscard]] std::vector<std::string> KeyNames(std::string_view section) const;

 private:
  // A section's keys by their lower-case names: the first line of each name, and its
  // value when the line has "=".
  using Keys = std::unordered_map<std::string, std::optional<std::string_view>>;

  // The keys of a section (the unnamed one for an empty name); null when it is missing.
  [[nodiscard]] const Keys* SectionKeys(std::string_view section) const;

  std::string text_;
  Keys unnamed_;  // the lines before the first section header
  std::unordered_map<std::string, Keys> sections_;  // the first section of each lower-case name
  std::vector<std::string_view> section_names_;
};

// The value of a key, without the blanks around it. Nothing when the section or the key
// is missing or the key's line has no "=".
[[nodiscard]] std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key);

// The text with a key set to a value. Everything else stays byte for byte: an existing key
// has its line replaced by its name as spelt in the file, "=" and the value; a new key
// goes after the last non-blank line of its section; a missing section is added after the
// existing content. New lines end with CR LF. The written names and the value lose their
// leading blanks, as the system's writer drops them.
[[nodiscard]] std::string WithProfileValue(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value);

}  // namespace qz
