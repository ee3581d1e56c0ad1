// The manifest checked as the updater's walk will read it: entries numbered 1, 2, 3 ...
// without gaps over the sections in walk order, each section taking as many numbers as
// its NumFiles says; every entry an action the walk applies, with a Dest the updater
// accepts and, but for a deletion, a chunk of its own among the payload's records; no Dest
// another's with "Temp" appended, in any section; TotalFiles the number of entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qz::package_tool {

// What is wrong with the manifest, each naming the section, the entry number and its Dest
// where there is one; empty for a manifest the updater applies as it stands.
std::vector<std::string> CheckManifest(std::string_view manifest, int payload_records);

}  // namespace qz::package_tool
