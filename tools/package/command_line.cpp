/*
 * Builds the usage text and reads the arguments, both from kCommandOptions. ReadCommandLine sorts
 * the arguments into positional ones and options found by exact name, and for an option the table
 * gives a value it takes the next argument as that value. An argument that begins with "-" but is
 * not in the table stops the reading with an error. Each option's name in a CommandLine points
 * into the table.
 */
#include "command_line.h"

#include <algorithm>

namespace qz::package_tool {

namespace {

constexpr std::string_view kForms =
    "usage: qzpackage [--define NAME=VALUE]... DESCRIPTION OUTPUT_FOLDER\n"
    "       qzpackage --old OLD_TREE --new NEW_TREE [--build NUMBER] [--command LINE]\n"
    "                 [--accept-sum SUM]... [--accept-from OLD_TREE]... [--delete-main-executable]\n"
    "                 [--report FILE] (OUTPUT_FOLDER | --plan)\n"
    "       qzpackage --check FOLDER\n"
    "       qzpackage --carried-build NEW_TREE|MAIN_EXECUTABLE\n"
    "       qzpackage --help\n";

// Names must match exactly, letter case included.
const CommandOption* FindOption(std::string_view name) {
  const auto found = std::find_if(std::begin(kCommandOptions), std::end(kCommandOptions),
                                  [name](const CommandOption& option) { return option.name == name; });
  return found == std::end(kCommandOptions) ? nullptr : found;
}

}  // namespace

std::string UsageText() {
  std::string text(kForms);
  text += "options:\n";
  for (const CommandOption& option : kCommandOptions) {
    std::string left = "  " + std::string(option.name);
    if (!option.value.empty()) left += " " + std::string(option.value);
    // The name column is padded to 36 characters, or to two spaces past a longer name, so the help
    // texts line up.
    left.resize(std::max<std::size_t>(left.size() + 2, 36), ' ');
    text += left + std::string(option.help) + "\n";
  }
  return text;
}

bool CommandLine::Has(std::string_view name) const {
  return std::any_of(options.begin(), options.end(), [name](const auto& option) { return option.first == name; });
}

std::optional<CommandLine> ReadCommandLine(const std::vector<std::string>& arguments, std::string& error) {
  CommandLine read;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Any argument that begins with a dash, even a lone "-", is read as an option.
    if (!argument.starts_with("-")) {
      read.positional.push_back(argument);
      continue;
    }
    const CommandOption* option = FindOption(argument);
    if (!option) {
      error = "unknown option \"" + argument + "\"";
      return std::nullopt;
    }
    if (option->value.empty()) {
      // A switch is stored with an empty value. Repeated options are each kept, in order, so every
      // --accept-sum is read.
      read.options.emplace_back(option->name, std::string());
      continue;
    }
    // A value that looks like an option is one forgotten: "--old --new NEW" names no old tree.
    if (i + 1 == arguments.size() || arguments[i + 1].starts_with("--")) {
      error = std::string(option->name) + " needs " + std::string(option->value);
      return std::nullopt;
    }
    // The pre-increment uses up the value, so the loop does not read it again as an argument.
    read.options.emplace_back(option->name, arguments[++i]);
  }
  return read;
}

}  // namespace qz::package_tool
