// write_package_fixtures FOLDER: writes the package check's fixtures (package_fixtures.h)
// for the build step's test: FOLDER/<name>/ with QZUpdate.ini, manifest.ini, payload.bin
// and problem.txt (the problem's fragments, one a line) for every refused package,
// FOLDER/accepted/ for the accepted one, and FOLDER/too_many/ with a description of
// 32767 replacements for the package tool itself.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>

#include "package_fixtures.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WritePackage(const fs::path& folder, const qz::test::PackageFixture& package) {
  fs::create_directories(folder);
  Write(folder / "QZUpdate.ini", package.parameter_file);
  Write(folder / "manifest.ini", package.manifest);
  Write(folder / "payload.bin",
        std::string_view(reinterpret_cast<const char*>(package.payload.data()), package.payload.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_package_fixtures FOLDER\n";
    return 1;
  }
  const fs::path root = argv[1];
  try {
    WritePackage(root / "accepted", qz::test::AcceptedPackage());
    for (const qz::test::PackageFixture& package : qz::test::RefusedPackages()) {
      WritePackage(root / package.name, package);
      std::string problem;
      for (const std::string& fragment : package.problem) problem += fragment + "\n";
      Write(root / package.name / "problem.txt", problem);
    }
    // One more than the payload's records may be, each a replacement.
    const fs::path too_many = root / "too_many";
    fs::create_directories(too_many);
    std::string description = "build 1\nsection Core\n";
    for (int i = 0; i < 32767; ++i) description += "replace f" + std::to_string(i) + ".txt new.txt\n";
    Write(too_many / "package.txt", description);
    Write(too_many / "new.txt", "new");
  } catch (const std::exception& error) {
    std::cerr << "write_package_fixtures: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
