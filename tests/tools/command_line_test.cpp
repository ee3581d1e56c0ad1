// qzpackage's command line: the usage shows the forms with exactly the options the tool
// reads, and a command line it does not understand is refused with the reason.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "tree_command.h"

namespace qz::test {
namespace {

namespace tool = qz::package_tool;

// The forms are the usage text before "options:". Every --option named there must be in
// kCommandOptions and every entry there must be named, so the two sets must match exactly.
TEST(PackageToolUsage, ItsFormsNameEveryOptionTheToolReadsAndNoOther) {
  const std::string usage = tool::UsageText();
  const std::string forms = usage.substr(0, usage.find("options:"));
  std::set<std::string> named;
  const std::regex option("--[a-z-]+");
  for (auto it = std::sregex_iterator(forms.begin(), forms.end(), option); it != std::sregex_iterator(); ++it) {
    named.insert(it->str());
  }
  std::set<std::string> read;
  for (const tool::CommandOption& known : tool::kCommandOptions) {
    read.insert(std::string(known.name));
    // Each option's line, with its value.
    const std::string line = "  " + std::string(known.name) + (known.value.empty() ? "" : " " + std::string(known.value));
    EXPECT_NE(usage.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(named, read);
}

struct CommandLineCase {
  std::vector<std::string> arguments;
  std::string error;  // empty: read
};

TEST(PackageToolCommandLine, ReadsTheTableAndRefusesWithTheReason) {
  // An empty error means the line must read. The "--old --new b" case shows that --old does not
  // take a following option as its value.
  const CommandLineCase cases[] = {
      {{"--old", "a", "--new", "b", "--plan"}, ""},
      {{"--define", "X=1", "description.txt", "out"}, ""},
      {{"--old", "a", "--bild", "391"}, "unknown option \"--bild\""},
      {{"-x"}, "unknown option \"-x\""},
      {{"--old"}, "--old needs OLD_TREE"},
      {{"--old", "--new", "b"}, "--old needs OLD_TREE"},
      {{"--check"}, "--check needs FOLDER"},
  };
  for (const CommandLineCase& c : cases) {
    std::string error;
    const auto read = tool::ReadCommandLine(c.arguments, error);
    // The error text is compared even when reading succeeds, so a read must leave it empty.
    EXPECT_EQ(read.has_value(), c.error.empty()) << c.arguments[0] << ": " << error;
    EXPECT_EQ(error, c.error);
  }
  std::string error;
  // Options and positionals may be mixed; each kind keeps its own order. The options come out as
  // --define, --old, --plan, so index 1 is --old with "a", and --plan has no value.
  const auto read = tool::ReadCommandLine({"--define", "X=1", "in", "--old", "a", "out", "--plan"}, error);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->positional, (std::vector<std::string>{"in", "out"}));
  ASSERT_EQ(read->options.size(), 3u);
  EXPECT_EQ(read->options[1].first, "--old");
  EXPECT_EQ(read->options[1].second, "a");
  EXPECT_TRUE(read->Has("--plan"));
  EXPECT_FALSE(read->Has("--new"));
}

// ReadCommandLine accepts each of these lines; RunTreeCommand refuses the combination, returns 1
// and writes the reason after "qzpackage: ".
TEST(PackageToolCommandLine, TheTreeCommandRefusesWhatIsNotItsOwn) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--old", "a", "--new", "b", "--check", "c", "--plan"}, "--check does not go with --old and --new"},
      {{"--old", "a", "out"}, "--new names no tree"},
      {{"--old", "a", "--new", "b"}, "name one output folder, or --plan"},
      {{"--old", "a", "--new", "b", "out", "--plan"}, "--plan writes nothing: name no output folder"},
  };
  for (const auto& [arguments, reason] : cases) {
    std::ostringstream messages;
    EXPECT_EQ(tool::RunTreeCommand(arguments, messages), 1);
    EXPECT_NE(messages.str().find("qzpackage: " + reason), std::string::npos) << messages.str();
  }
}

}  // namespace
}  // namespace qz::test
