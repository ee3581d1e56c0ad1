// qzpackage's command line: its forms and its options in one table, from which both the
// usage text and the reading of the arguments are made, so that the usage names every
// option the tool takes and the tool takes every option the usage names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qz::package_tool {

struct CommandOption {
  std::string_view name;   // "--old"
  std::string_view value;  // the value that follows it ("OLD_TREE"); empty for a switch
  std::string_view help;   // one line
};

// Every option of every form, in the order the usage shows them.
inline constexpr CommandOption kCommandOptions[] = {
    {"--define", "NAME=VALUE", "a value the description's ${NAME} stands for"},
    {"--old", "OLD_TREE", "the installation before the update, one folder per manifest section"},
    {"--new", "NEW_TREE", "the installation after it"},
    {"--build", "NUMBER", "the build it brings (0 to 32767; default: the new Orvane7.exe's)"},
    {"--command", "LINE", "the command line that starts the application again"},
    {"--accept-sum", "SUM", "one more base-build sum (0x and eight hexadecimal digits) it accepts"},
    {"--accept-from", "OLD_TREE", "one more old tree whose Orvane7.exe it accepts"},
    {"--delete-main-executable", "", "the new tree lacks Orvane7.exe on purpose: the update deletes it"},
    {"--plan", "", "prints every change and the totals, and writes nothing"},
    {"--report", "FILE", "writes the tab-separated report of the trees' package there (tree_report.h)"},
    {"--check", "FOLDER", "checks a package folder with the updater's rules"},
    {"--carried-build", "NEW_TREE|MAIN_EXECUTABLE", "prints the build number the main executable carries"},
    {"--help", "", "prints this text"},
};

// The forms of the command, then one line per option.
std::string UsageText();

// The arguments after the program's name, read with the table: each option with its value
// (in the order given), and the rest. Nothing when an argument is an option the table
// lacks or an option's value is missing; `error` then says which.
struct CommandLine {
  std::vector<std::pair<std::string_view, std::string>> options;
  std::vector<std::string> positional;

  bool Has(std::string_view name) const;
};
std::optional<CommandLine> ReadCommandLine(const std::vector<std::string>& arguments, std::string& error);

}  // namespace qz::package_tool
