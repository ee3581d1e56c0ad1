// The one way a message or a question of the run reaches the user. Every subsystem shows
// its messages through ShowUserMessage, never through the platform's message box directly,
// so that an unattended run can send them all elsewhere in one place (RouteMessages).
#pragma once

#include <string_view>

#include "platform/message_box.h"

namespace qz {

// What takes the messages instead of message boxes: it answers a question itself.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  [[nodiscard]] virtual platform::MessageAnswer Take(std::string_view text, std::string_view caption,
                                       platform::MessageStyle style) = 0;
};

// Sends every later message to `sink` (which must outlive the run's threads) instead of a
// message box; nullptr shows them in boxes again. Set before the run starts its worker.
void RouteMessages(MessageSink* sink);

// Shows a message box with no owner window and waits for the answer, or hands the message
// to the sink that RouteMessages set.
[[nodiscard]] platform::MessageAnswer ShowUserMessage(std::string_view text, std::string_view caption,
                                        platform::MessageStyle style);

}  // namespace qz
