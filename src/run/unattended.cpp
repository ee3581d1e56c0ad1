/*
 * Reads the unattended switches from the command line and takes an unattended run's messages in
 * place of boxes, writing each as one line of the error log in the temporary folder. The backup
 * question is recognised by comparing a question's whole text with the backup question text, which
 * is loaded once when the sink is built.
 */
#include "run/unattended.h"

#include "common/update_log.h"
#include "common/product.h"
#include "common/texts.h"
#include "format/ascii.h"
#include "platform/files.h"

namespace qz {

namespace pf = qz::platform;

RunSwitches ReadSwitches(std::span<const std::string> arguments) {
  RunSwitches switches;
  for (const std::string& argument : arguments) {
    // A lone "/" or "-", or a word starting with neither, is skipped; "/quietly" names no switch
    // because the whole rest must match.
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) continue;
    const std::string_view name = std::string_view(argument).substr(1);
    if (EqualsIgnoreAsciiCase(name, "quiet")) switches.quiet = true;
    if (EqualsIgnoreAsciiCase(name, "backup")) switches.backup = true;
  }
  // Backup without quiet is dropped as well: "/backup" alone gives both false, while "-QUIET
  // /Backup" gives both true.
  if (!switches.quiet) return RunSwitches{};
  return switches;
}

namespace {
// One line each, whatever a text holds.
std::string OnOneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    // Line breaks become spaces so each message stays one log line: "a\r\nb" becomes "a  b".
    if (c == '\r' || c == '\n') c = ' ';
  }
  return line;
}
}  // namespace

UnattendedMessages::UnattendedMessages(bool backup)
    : backup_(backup), backup_question_(LoadText(TextId::kBackupQuestion)) {}

pf::MessageAnswer UnattendedMessages::Take(std::string_view text, std::string_view caption,
                                          pf::MessageStyle style) {
  pf::MessageAnswer answer = pf::MessageAnswer::kOk;
  std::string line = std::string(kUnattendedLinePrefix) + OnOneLine(caption) + ": " + OnOneLine(text);
  if (style == pf::MessageStyle::kYesNo) {
    // Yes only for the exact backup question when backup was asked for; every other style is
    // answered Ok and logged without a mark.
    answer = backup_ && text == backup_question_ ? pf::MessageAnswer::kYes : pf::MessageAnswer::kNo;
    line += answer == pf::MessageAnswer::kYes ? " [Yes]" : " [No]";
  }
  AppendLogLine(pf::TempFolder() + std::string(kErrorLogName), line + "\r\n");
  return answer;
}

}  // namespace qz
