// Implements the posix backend's reading of a Windows command line into arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qz::platform::posix {

// Splits a command line as Windows programs split theirs: blanks and tabs separate the
// arguments; the first argument (the program name) ends at the next blank unless it
// starts with a quote, and then runs to the next quote, with no escapes. In the others a
// quote toggles quoting, two quotes inside quoting give one quote, and backslashes are
// literal unless they precede a quote: 2n backslashes and a quote give n backslashes and
// a quoting toggle, 2n+1 give n backslashes and a literal quote.
std::vector<std::string> SplitCommandLine(std::string_view command_line);

}  // namespace qz::platform::posix
