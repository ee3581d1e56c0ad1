// A package description written out as text, in the form ParseDescription reads, so that a
// person can read it, change it and make the package again from it.
#pragma once

#include <string>
#include <string_view>

#include "package_description.h"

namespace qz::package_tool {

// `comment` goes first, each of its lines behind a "#"; then the build line, the command
// line when there is one, and every section that has entries, in walk order, its entries
// in their order. Fields with blanks are quoted. Throws PackageError for a value that a
// description cannot carry: a line break, a quote in a field with blanks, a "${" (which
// the reader takes for a value to fill in).
std::string DescriptionText(const PackageDescription& description, std::string_view comment);

}  // namespace qz::package_tool
