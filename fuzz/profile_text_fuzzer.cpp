// The profile text parser and writer: what the writer changes must read back, nothing
// else may change, and what a read hands back must fit the caller's buffer.
//
// Input: a buffer size (u16), a section, a key and a value (the change), a second section
// and key (a read elsewhere), then the file's text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "format/ascii.h"
#include "format/profile_text.h"
#include "format/profile_values.h"

namespace {


bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool HasLineEnd(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// A change the writer can express in one line: names and value on one line, a section
// name without "]", a key that names a key (not empty, no "=", not read as a section, and
// not starting with the UTF-8 byte order mark, which the reader skips at the start of a
// file, where a new key of the unnamed section goes).
bool Writable(std::string_view section, std::string_view key, std::string_view value) {
  return !HasLineEnd(section) && !HasLineEnd(key) && !HasLineEnd(value) &&
         section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
         !Trim(key).empty() && Trim(key).front() != '[' && !Trim(key).starts_with("\xEF\xBB\xBF");
}

bool SameEntry(std::string_view section_a, std::string_view key_a, std::string_view section_b,
               std::string_view key_b) {
  return qz::EqualsIgnoreAsciiCase(Trim(section_a), Trim(section_b)) &&
         qz::EqualsIgnoreAsciiCase(Trim(key_a), Trim(key_b));
}

void CheckReads(const std::string& text, std::string_view section, std::string_view key,
                std::size_t buffer_size) {
  const std::optional<std::string> value = qz::FindProfileValue(text, section, key);
  const qz::ProfileIndex index(text);
  const std::optional<std::string_view> indexed = index.Find(section, key);
  QZ_FUZZ_CHECK(value.has_value() == indexed.has_value());
  if (value) QZ_FUZZ_CHECK(*value == *indexed && Trim(*value) == *value);

  const std::string read = qz::ReadProfileString(index, section, key, key, buffer_size);
  QZ_FUZZ_CHECK(read.size() + 1 <= std::max<std::size_t>(buffer_size, 1));
  QZ_FUZZ_CHECK(read == qz::ReadProfileStringFromText(text, section, key, key, buffer_size));
  const std::string unreadable = qz::ProfileDefaultWhenUnreadable(key, buffer_size);
  QZ_FUZZ_CHECK(unreadable.size() + 1 <= std::max<std::size_t>(buffer_size, 1));
  const int number = qz::ReadProfileInt(index, section, key, -7);
  QZ_FUZZ_CHECK(number == qz::ReadProfileIntFromText(text, section, key, -7));
  if (!value || qz::ProfileStringAsRead(*value, "", qz::kProfileIntegerBufferSize).empty()) {
    QZ_FUZZ_CHECK(number == -7);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qz::fuzz::FuzzInput input({data, size});
  const std::size_t buffer_size = input.TakeU16() % 600;
  const std::string section = input.TakeText();
  const std::string key = input.TakeText();
  const std::string value = input.TakeText();
  const std::string other_section = input.TakeText();
  const std::string other_key = input.TakeText();
  const std::string text = input.RestAsText();

  CheckReads(text, section, key, buffer_size);
  CheckReads(text, other_section, other_key, buffer_size);
  (void)qz::ParseProfileInteger(value);

  if (!Writable(section, key, value)) return 0;
  const std::string changed = qz::WithProfileValue(text, section, key, value);
  CheckReads(changed, section, key, buffer_size);
  QZ_FUZZ_CHECK(qz::FindProfileValue(changed, section, key) == std::string(Trim(value)));
  if (!SameEntry(section, key, other_section, other_key)) {
    QZ_FUZZ_CHECK(qz::FindProfileValue(changed, other_section, other_key) ==
                  qz::FindProfileValue(text, other_section, other_key));
  }
  // Writing the same value again changes nothing (a new key is written as given, an
  // existing one under its name without the blanks around it).
  if (Trim(key).size() == key.size()) {
    QZ_FUZZ_CHECK(qz::WithProfileValue(changed, section, key, value) == changed);
  }
  return 0;
}
