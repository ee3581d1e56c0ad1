// Small text helpers for the fixed limits that users can observe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qz {

// What a character buffer of `buffer_size` bytes keeps of a text: at most
// buffer_size - 1 characters and the terminator.
[[nodiscard]] std::string CutToBuffer(std::string_view text, std::size_t buffer_size);

// A folder path without the backslash that ends it ("C:\Temp\QZUpdate\" gives
// "C:\Temp\QZUpdate"): the name of the folder itself, to look at or hold.
[[nodiscard]] std::string_view WithoutTrailingSeparator(std::string_view folder);

}  // namespace qz
