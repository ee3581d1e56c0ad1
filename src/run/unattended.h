// The unattended mode: "QZUpdate.exe /quiet" (with "/backup" to make the backups) runs
// with nobody at the screen, for a deployment tool that reads the exit code. No message
// box and no question; each is written to "RegLog.txt" in the temporary folder instead.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/messages.h"

namespace qz {

// What the command line asks for. A switch starts with "/" or "-" and is compared without
// regard to letter case; every other word is ignored. Without "quiet" nothing is taken
// from the command line, "backup" included, as the updater always did.
struct RunSwitches {
  bool quiet = false;
  bool backup = false;  // with quiet: the backup question is answered Yes
  bool operator==(const RunSwitches&) const = default;
};

[[nodiscard]] RunSwitches ReadSwitches(std::span<const std::string> arguments);

// How long an unattended run waits for the application to let go of its mutexes before
// it ends as "running": five minutes.
inline constexpr std::uint32_t kUnattendedWaitMilliseconds = 5 * 60 * 1000;

// The line that starts each message an unattended run writes to "RegLog.txt".
inline constexpr std::string_view kUnattendedLinePrefix = "Unattended: ";

// Takes the messages of an unattended run: each becomes the line
// "Unattended: <caption>: <text>" in "RegLog.txt" of the temporary folder, a question's
// with " [Yes]" or " [No]", the answer given. The backup question is answered as the
// switches say, every other question No: the only other one, whether to go on without
// the backups that could not be made, is refused (the backups were asked for).
class UnattendedMessages final : public MessageSink {
 public:
  explicit UnattendedMessages(bool backup);
  [[nodiscard]] platform::MessageAnswer Take(std::string_view text, std::string_view caption,
                               platform::MessageStyle style) override;

 private:
  bool backup_;
  std::string backup_question_;
};

}  // namespace qz
