// The build record that the stand-in carries in its file, as the application does.
#pragma once

#include <string>

namespace qz::standin {

// The five characters after the first build marker in the file's bytes; empty when the
// marker is not there.
std::string StampedBuild(const std::string& file_bytes);

}  // namespace qz::standin
