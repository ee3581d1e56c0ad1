#include "common/texts.h"

#include "common/messages.h"
#include "common/product.h"
#include "platform/resources.h"

namespace qz {

std::string LoadText(TextId id, std::size_t buffer_size) {
  return platform::LoadText(static_cast<unsigned>(id), buffer_size);
}

platform::MessageAnswer ShowTextMessage(TextId text, platform::MessageStyle style) {
  return ShowUserMessage(LoadText(text), LoadText(TextId::kCaption), style);
}

void ShowText(TextId text) {
  static_cast<void>(ShowTextMessage(text, platform::MessageStyle::kOk));  // an OK box: always OK
}

void ShowRegistrationWarning(std::string_view text) {
  // A warning's one answer, OK, tells nothing.
  static_cast<void>(ShowUserMessage(text, kRegistrationErrorCaption, platform::MessageStyle::kOkWarning));
}

}  // namespace qz
