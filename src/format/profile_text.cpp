// Lines of a profile file, kept as positions in the text so that a change can leave every
// other byte where it was (profile_text.h).
#include "format/profile_text.h"

#include <vector>

#include "format/ascii.h"

namespace qz {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view TrimLeading(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view Trim(std::string_view text) {
  text = TrimLeading(text);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameName(std::string_view a, std::string_view b) { return EqualsIgnoreAsciiCase(a, b); }

enum class LineKind { kBlank, kSection, kKey };

struct ProfileLine {
  std::size_t begin = 0;        // the line's first byte
  std::size_t content_end = 0;  // where its line end starts
  std::size_t end = 0;          // the first byte after its line end
  LineKind kind = LineKind::kBlank;
  std::string_view name;                  // of a section or a key
  std::optional<std::string_view> value;  // of a key with "="
};

ProfileLine ClassifyLine(std::string_view content) {
  ProfileLine line;
  const std::string_view text = TrimLeading(content);
  if (text.empty() || Trim(text).empty()) return line;
  if (text.front() == '[') {
    if (const std::size_t close = text.find(']'); close != std::string_view::npos) {
      line.kind = LineKind::kSection;
      line.name = Trim(text.substr(1, close - 1));
      return line;
    }
  }
  line.kind = LineKind::kKey;
  if (const std::size_t equals = text.find('='); equals != std::string_view::npos) {
    line.name = Trim(text.substr(0, equals));
    line.value = Trim(text.substr(equals + 1));
  } else {
    line.name = Trim(text);
  }
  return line;
}

// Where the lines start: after a UTF-8 byte order mark, which the system's reader skips.
std::size_t FirstLineStart(std::string_view text) {
  return text.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0;
}

std::vector<ProfileLine> SplitLines(std::string_view text) {
  std::vector<ProfileLine> lines;
  std::size_t begin = FirstLineStart(text);
  while (begin < text.size()) {
    std::size_t content_end = text.find_first_of("\r\n", begin);
    if (content_end == std::string_view::npos) content_end = text.size();
    std::size_t end = content_end;
    if (end < text.size() && text[end] == '\r') ++end;
    if (end < text.size() && text[end] == '\n') ++end;
    ProfileLine line = ClassifyLine(text.substr(begin, content_end - begin));
    line.begin = begin;
    line.content_end = content_end;
    line.end = end;
    lines.push_back(line);
    begin = end;
  }
  return lines;
}

// The lines of one section: its header (none for the unnamed section before the first
// header) and the lines up to the next header.
struct SectionLines {
  std::optional<std::size_t> header;
  std::size_t first = 0;
  std::size_t last = 0;  // one past
};

std::optional<SectionLines> FindSection(const std::vector<ProfileLine>& lines,
                                        std::string_view name) {
  std::size_t index = 0;
  SectionLines section;
  if (!name.empty()) {
    while (index < lines.size() &&
           !(lines[index].kind == LineKind::kSection && SameName(lines[index].name, name))) {
      ++index;
    }
    if (index == lines.size()) return std::nullopt;
    section.header = index;
    ++index;
  }
  section.first = index;
  while (index < lines.size() && lines[index].kind != LineKind::kSection) ++index;
  section.last = index;
  return section;
}

std::optional<std::size_t> FindKey(const std::vector<ProfileLine>& lines,
                                   const SectionLines& section, std::string_view name) {
  for (std::size_t i = section.first; i < section.last; ++i) {
    if (lines[i].kind == LineKind::kKey && SameName(lines[i].name, name)) return i;
  }
  return std::nullopt;
}

bool EndsLine(char c) { return c == '\r' || c == '\n'; }

// Where a new key of the section goes: after its last non-blank line, or after its header
// when it has none; the unnamed section with no lines starts the file.
std::size_t NewKeyPosition(std::string_view text, const std::vector<ProfileLine>& lines,
                           const SectionLines& section) {
  for (std::size_t i = section.last; i > section.first; --i) {
    if (lines[i - 1].kind != LineKind::kBlank) return lines[i - 1].end;
  }
  if (section.header) return lines[*section.header].end;
  return FirstLineStart(text);
}

}  // namespace

ProfileIndex::ProfileIndex(std::string text) : text_(std::move(text)) {
  // Only the first section of a name counts, and in it only the first line of a key.
  Keys* keys = &unnamed_;
  bool counts = true;
  for (const ProfileLine& line : SplitLines(text_)) {
    if (line.kind == LineKind::kSection) {
      const auto [section, added] = sections_.try_emplace(LowerAsciiCopy(line.name));
      keys = &section->second;
      counts = added;
      if (added) section_names_.push_back(line.name);
    } else if (line.kind == LineKind::kKey && counts) {
      keys->try_emplace(LowerAsciiCopy(line.name), line.value);
    }
  }
}

const ProfileIndex::Keys* ProfileIndex::SectionKeys(std::string_view section) const {
  section = Trim(section);
  if (section.empty()) return &unnamed_;
  const auto found = sections_.find(LowerAsciiCopy(section));
  return found == sections_.end() ? nullptr : &found->second;
}

std::optional<std::string_view> ProfileIndex::Find(std::string_view section, std::string_view key) const {
  const Keys* keys = SectionKeys(section);
  if (!keys) return std::nullopt;
  const auto found_key = keys->find(LowerAsciiCopy(Trim(key)));
  if (found_key == keys->end()) return std::nullopt;
  return found_key->second;
}

std::vector<std::string> ProfileIndex::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  if (const Keys* keys = SectionKeys(section)) {
    for (const auto& [name, value] : *keys) names.push_back(name);
  }
  return names;
}

std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key) {
  const ProfileIndex index{std::string(text)};
  const std::optional<std::string_view> value = index.Find(section, key);
  if (!value) return std::nullopt;
  return std::string(*value);
}

std::string WithProfileValue(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value) {
  const std::vector<ProfileLine> lines = SplitLines(text);
  const std::string_view written_value = TrimLeading(value);
  const std::string new_key_line =
      std::string(TrimLeading(key)) + "=" + std::string(written_value) + std::string(kLineEnd);

  std::string result(text);
  const std::optional<SectionLines> found_section = FindSection(lines, Trim(section));
  if (!found_section) {
    if (!result.empty() && !EndsLine(result.back())) result += kLineEnd;
    result.append("[").append(TrimLeading(section)).append("]").append(kLineEnd);
    result += new_key_line;
    return result;
  }
  if (const std::optional<std::size_t> found_key = FindKey(lines, *found_section, Trim(key))) {
    const ProfileLine& line = lines[*found_key];
    result.replace(line.begin, line.content_end - line.begin,
                   std::string(line.name) + "=" + std::string(written_value));
    return result;
  }
  const std::size_t position = NewKeyPosition(text, lines, *found_section);
  const bool after_unended_line = position > FirstLineStart(text) && position == text.size() &&
                                  !EndsLine(text.back());
  result.insert(position, after_unended_line ? std::string(kLineEnd) + new_key_line : new_key_line);
  return result;
}

}  // namespace qz
