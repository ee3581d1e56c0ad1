// Runs the native updater as a user would: in its own prefix, answering its questions
// from a script, and collecting what it showed on the terminal.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace qz::scenario {

struct UpdaterRun {
  int exit_code = -1;          // -1 when it did not end in time (it is then killed)
  std::string terminal;        // everything it wrote to standard error
  std::vector<std::string> messages;  // the message-box lines ("<caption>: <text>")
};

// Runs `program` with WINEPREFIX=`prefix`, `answers` written to its standard input
// (one line each), and waits at most `limit` for it to end.
UpdaterRun RunUpdater(const std::string& program, const std::string& prefix,
                      const std::vector<std::string>& answers,
                      std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace qz::scenario
