// Texts of the string table, loaded by name, and the message boxes that show them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/text_ids.h"
#include "platform/message_box.h"

namespace qz {

// Loads a text into a buffer of `buffer_size` characters (2000 unless told).
[[nodiscard]] std::string LoadText(TextId id, std::size_t buffer_size = 2000);

// A message box with a text of the string table under the common caption
// (TextId::kCaption), both loaded just before it is shown.
[[nodiscard]] platform::MessageAnswer ShowTextMessage(TextId text, platform::MessageStyle style);

// The same as an OK box, whose one answer tells nothing: for a text the user is only told.
void ShowText(TextId text);

// The warning about the main executable's registration data and build number: its own
// text under the caption "Orvane Registration Error", with the warning icon.
void ShowRegistrationWarning(std::string_view text);

}  // namespace qz
