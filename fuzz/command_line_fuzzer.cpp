// The command-line splitter: any line splits without harm, and the arguments it gives,
// quoted back by the UI driver's command-line builder (which hands Windows programs their
// arguments under Wine), split into the same arguments again.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "uidriver/command_line.h"
#include "fuzz_support.h"
#include "platform/posix/parsers/command_line.h"

using qz::platform::posix::SplitCommandLine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> arguments = SplitCommandLine(line);
  QZ_FUZZ_CHECK(!arguments.empty());
  // The program name never starts with a quote, and holds none in its quoted form.
  QZ_FUZZ_CHECK(!arguments[0].starts_with('"'));
  if (line.starts_with('"')) QZ_FUZZ_CHECK(arguments[0].find('"') == std::string::npos);

  QZ_FUZZ_CHECK(SplitCommandLine(qz::uidriver::WindowsCommandLine(arguments)) == arguments);
  return 0;
}
