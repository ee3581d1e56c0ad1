// The report of a package made from two trees, for a release process to keep and read:
// tab-separated lines, each naming what it holds in its first field, so that a reader
// takes the lines it knows and passes over the others.
//
//   old-build  BUILD          the old main executable's build ("none" when it carries none)
//   new-build  BUILD          the build the update brings
//   accepts    SUM            each base-build sum the update accepts (the old tree's first)
//   leaves     SUM            the sum of the main executable the update leaves installed
//   file       SECTION  DEST  ACTION  SOURCE  STORED  PATCH  REPLACEMENT
//                             one line per change: ACTION is added, deleted, patched or
//                             replaced; SOURCE the file its bytes come from (the new tree's;
//                             a deleted file's, the old tree's); STORED the bytes its payload
//                             record takes (0 for a deletion); PATCH and REPLACEMENT the two
//                             records the choice weighed ("-" where there was none)
//   payload    BYTES          the payload's size
//
// make-update adds its own lines to the file (the signer, the updaters).
#pragma once

#include <string>

#include "main_executable_checks.h"
#include "tree_comparison.h"
#include "tree_entries.h"

namespace qz::package_tool {

// A field holds no tab or line break: a name with one is shown with a blank instead.
std::string TreeReportText(const TreeComparison& comparison, const TreeEntries& chosen,
                           const MainExecutablePlan& plan, std::uint64_t payload_bytes);

}  // namespace qz::package_tool
