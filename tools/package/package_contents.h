// The three files of a package folder, made from a description: the parameter file
// "QZUpdate.ini", the manifest "manifest.ini" and the payload "payload.bin".
//
// Entries are numbered 1, 2, 3 ... over the sections in the order the updater walks them
// (within a section, in the description's order). Each entry that has a chunk (every one
// but a deletion) takes the next chunk name, "temp2.cab", "temp3.cab" ..., in that order,
// and its payload record stands at the same place in the payload.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "package_description.h"

namespace qz::package_tool {

using Bytes = std::vector<std::uint8_t>;

// Reads a file that an entry names, by the path the description gives. Throws
// PackageError when the file cannot be read.
using FileReader = std::function<Bytes(const std::string& path)>;

struct PackageFiles {
  std::string parameter_file;
  std::string manifest;
  Bytes payload;
  // accepted-builds.txt; nothing when the description accepts no sums of its own.
  std::optional<std::string> accepted_builds;
  // updated-build.txt: the base-build sum of the main executable the update leaves
  // installed; nothing when the package does not install one the updater can sum.
  std::optional<std::string> updated_build;
};

// [Build] "version" and, when the description gives one, [General] "Command"; lines end
// with CR LF.
std::string ParameterFileText(const PackageDescription& description);

// Every file section in stored order, each entry's keys "File<n>CAB" (entries with a
// chunk), "File<n>Dest" and "File<n>Flag" (4 replace, 3 delete, 1 patch), "NumFiles"
// closing the section; then [General] "TotalFiles". Lines end with CR LF.
std::string ManifestText(const PackageDescription& description);

// The payload record of an entry with a chunk whose content (what the chunk expands to)
// is given: the content SZDD-compressed or as it stands, whichever is smaller
// (payload_record.h).
Bytes ChunkRecord(const PackageEntry& entry, const Bytes& content);

// The payload record of an entry with a chunk, as its description makes it: the new file
// of a replacement, or the delta patch from the old file to the new file of a patch,
// proved through the updater's own patcher (patch_proving.h) before it is compressed.
Bytes EntryRecord(const PackageEntry& entry, const FileReader& read_file);

// Gives the payload record of an entry with a chunk: EntryRecord, or a record that the
// caller has made already.
using RecordSource = std::function<Bytes(const PackageEntry& entry)>;

// The records in chunk order, each a 4-byte little-endian length and the record.
Bytes PayloadBytes(const PackageDescription& description, const RecordSource& record_of);

// The package of a description. Its updated-build.txt comes from the new file of the
// description's last entry that installs the main executable (replaced or patched), stamped
// with the description's build as the updater stamps it, when that file holds the build
// marker and a whole installation-data block.
PackageFiles MakePackage(const PackageDescription& description, const FileReader& read_file);
// The package of a description whose records are made already; `updated_sum`, when
// given, makes its updated-build.txt.
PackageFiles MakePackageFromRecords(const PackageDescription& description,
                                    const RecordSource& record_of,
                                    std::optional<std::uint32_t> updated_sum = std::nullopt);

}  // namespace qz::package_tool
