#include "common/messages.h"

#include <atomic>

namespace qz {

namespace {
// Set on the main thread before the worker starts, read by both.
std::atomic<MessageSink*> route{nullptr};
}  // namespace

void RouteMessages(MessageSink* sink) { route.store(sink, std::memory_order_relaxed); }

platform::MessageAnswer ShowUserMessage(std::string_view text, std::string_view caption,
                                        platform::MessageStyle style) {
  if (MessageSink* const sink = route.load(std::memory_order_relaxed)) return sink->Take(text, caption, style);
  return platform::ShowMessage(text, caption, style);
}

}  // namespace qz
