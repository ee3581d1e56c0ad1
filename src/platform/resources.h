// Resources of the executable.
#pragma once

#include <string>

namespace qz::platform {

// Loads a text of the string table into a buffer of `buffer_size` characters: cut to
// buffer_size - 1 characters; empty when the id is not in the table.
std::string LoadText(unsigned id, std::size_t buffer_size = 2000);

}  // namespace qz::platform
