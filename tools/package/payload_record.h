// How a chunk's content is stored as a payload record: SZDD-compressed, or as it stands,
// whichever is smaller. The LZ expansion library passes a file without the SZDD header
// through unchanged, so the walk expands a plain record to its own bytes, and a record is
// never larger than what it carries (SZDD costs 9/8 of incompressible bytes).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qz::package_tool {

// The smaller of the two forms; at a tie the SZDD form. Content that begins with the SZDD
// magic always stays SZDD: stored as it stands, the library would take it for a
// compressed file. `missing_char` is the last letter of the name the record stands for,
// which the SZDD header keeps.
std::vector<std::uint8_t> StoredRecord(std::span<const std::uint8_t> content, char missing_char);

}  // namespace qz::package_tool
