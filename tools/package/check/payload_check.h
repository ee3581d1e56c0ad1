// The payload checked as the updater will split and expand it: records of a 4-byte
// little-endian length and that many bytes, filling it exactly, each either plain bytes
// (the expansion passes them through) or, when it begins with the SZDD magic, a whole SZDD
// file of mode "A" that expands to the length its header declares.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qz::package_tool {

struct PayloadCheck {
  int records = 0;  // as far as they could be told apart
  std::vector<std::string> problems;
};

// Each SZDD record is expanded with the updater's own SZDD decoder.
PayloadCheck CheckPayload(std::span<const std::uint8_t> payload);

}  // namespace qz::package_tool
