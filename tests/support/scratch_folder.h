// A fresh folder under the temporary folder for one test, removed with everything in it
// when the test ends. Its path is a Windows path ending in "\".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz::test {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder, ending in "\".
  const std::string& path() const { return path_; }
  // The folder followed by a relative name ("a\b.txt").
  std::string operator/(std::string_view name) const { return path_ + std::string(name); }

 private:
  std::string path_;
};

// Removes a folder and everything in it (read-only files included).
void RemoveTree(const std::string& folder_with_backslash);

// Whole-file access through the platform layer, for fixtures and checks.
using Bytes = std::vector<std::uint8_t>;
void WriteBytes(std::string_view path, const Bytes& bytes);
void WriteText(std::string_view path, std::string_view text);
// The file's content; fails the current test when it cannot be read.
Bytes ReadBytes(std::string_view path);
std::string ReadText(std::string_view path);
Bytes ToBytes(std::string_view text);

}  // namespace qz::test
