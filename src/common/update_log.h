// Appending lines to the updater's text logs.
#pragma once

#include <string_view>

namespace qz {

// Appends one line (its characters, no terminator) to a text log: opened for writing
// without sharing (waiting out another program's brief hold, common/held_files.h), created
// when missing, the text written at the end, closed. When the log cannot be opened nothing
// is written; a line that could be written only in part is cut off again, so the log keeps
// whole lines. No failure is reported.
void AppendLogLine(std::string_view log_path, std::string_view line);

}  // namespace qz
