/*
 * Builds each fixed 256-byte template once, on its first use, from one shared head of the marker
 * and digit groups, and finds the marker in the executable's bytes. The verification template adds
 * five more groups to that head; the blank template is the head alone.
 */
#include "format/installation_data_block.h"

#include <algorithm>
#include <string>

#include "format/marker.h"

namespace qz {

namespace {

// The 205 characters both templates share.
std::string SharedTemplateHead() {
  std::string head = std::string(kInstallationDataMarker) + "|";
  for (int i = 0; i < 2; ++i) head += "0123456789|";
  head += "01234567890|";
  head += "1234567890|";
  for (int i = 0; i < 12; ++i) head += "01234567890|";
  return head;
}

InstallationDataBlock MakeTemplate(std::string_view tail) {
  InstallationDataBlock block{};  // whatever the text leaves is NUL
  const std::string text = SharedTemplateHead() + std::string(tail);
  // Text longer than the block is cut at 256 bytes; shorter text leaves the rest NUL.
  std::copy_n(text.begin(), std::min(text.size(), block.size()), block.begin());
  return block;
}

}  // namespace

const InstallationDataBlock& VerificationTemplate() {
  static const InstallationDataBlock block = MakeTemplate(
      "123456789|123456789|123456789|123456789|123456789|");
  return block;
}

const InstallationDataBlock& BlankTemplate() {
  static const InstallationDataBlock block = MakeTemplate("");
  return block;
}

std::optional<std::size_t> FindInstallationDataMarker(const std::uint8_t* data, std::size_t n) {
  return FindMarker(data, n, kInstallationDataMarker);
}

}  // namespace qz
