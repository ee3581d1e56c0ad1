#include "common/product.h"

#include "common/text.h"

namespace qz {

std::string MainExecutablePath(std::string_view application_folder) {
  // Paths composed for the main executable have room for 2047 characters.
  return CutToBuffer(std::string(application_folder) + "\\" + std::string(kMainExecutableName), 2048);
}

}  // namespace qz
