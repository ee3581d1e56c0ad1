// The manifest entry reader over manifests of any text, staged as a file and read through
// the platform's profile functions (their parsed copy of the file included): what it
// gives must be what the profile text says, and a Dest and chunk path must fit their
// buffers. The same file is written anew for every input, often within one clock tick and
// at the same size, so a parsed copy kept past a change of the file shows as a difference.
// A value written through the platform afterwards must read back from the file's bytes.
//
// Input: an entry number (i16), a section, a key and value to write, then the manifest.
#include <cstdint>
#include <string>

#include "common/text.h"
#include "fuzz_support.h"
#include "package/manifest.h"
#include "platform/posix/parsers/profile_text.h"
#include "platform/posix/parsers/profile_values.h"
#include "platform/profile.h"

namespace {

namespace pf = qz::platform;
namespace posix = qz::platform::posix;

constexpr std::string_view kUntouched = "left from an earlier entry";

std::string Key(int number, std::string_view field) { return "File" + std::to_string(number) + std::string(field); }

void CheckEntry(const qz::StagedManifest& manifest, const std::string& text, const std::string& section,
                std::int16_t number) {
  std::string dest(kUntouched);
  std::string chunk_path(kUntouched);
  const int action = qz::ReadManifestEntry(manifest, section, number, dest, chunk_path);

  QZ_FUZZ_CHECK(action == posix::ReadProfileIntFromText(text, section, Key(number, "Flag"), 0));
  if (action == qz::kActionNone) {
    QZ_FUZZ_CHECK(dest == kUntouched && chunk_path == kUntouched);
    return;
  }
  QZ_FUZZ_CHECK(dest == posix::ReadProfileStringFromText(text, section, Key(number, "Dest"), "",
                                                         qz::kManifestValueBufferSize));
  QZ_FUZZ_CHECK(dest.size() < qz::kManifestValueBufferSize);
  if (action == qz::kActionDelete) {
    QZ_FUZZ_CHECK(chunk_path == kUntouched);
    return;
  }
  const std::string chunk_name = posix::ReadProfileStringFromText(text, section, Key(number, "CAB"), "",
                                                                  qz::kManifestValueBufferSize);
  QZ_FUZZ_CHECK(chunk_path == qz::CutToBuffer(manifest.work_folder + chunk_name, 2048));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qz::fuzz::FuzzInput input({data, size});
  const auto number = static_cast<std::int16_t>(input.TakeU16());
  const std::string section = input.TakeText();
  const std::string key = input.TakeText();
  const std::string value = input.TakeText();
  const std::string text = input.RestAsText();

  const qz::StagedManifest manifest{.path = qz::fuzz::WorkFolder() + "temp1.cab",
                                    .work_folder = qz::fuzz::WorkFolder()};
  qz::fuzz::WriteWholeFile(manifest.path, text);
  CheckEntry(manifest, text, section, number);
  CheckEntry(manifest, text, section, static_cast<std::int16_t>(number + 1));
  QZ_FUZZ_CHECK(pf::ReadProfileInt("General", "TotalFiles", -1, manifest.path) ==
                posix::ReadProfileIntFromText(text, "General", "TotalFiles", -1));

  // A write goes to the file, and the next read sees the file's new bytes.
  if (key.empty() || !pf::WriteProfileString(section, key, value, manifest.path)) return 0;
  const std::optional<qz::fuzz::Bytes> written = qz::fuzz::ReadWholeFile(manifest.path);
  QZ_FUZZ_CHECK(written.has_value());
  const std::string written_text(written->begin(), written->end());
  QZ_FUZZ_CHECK(written_text == posix::WithProfileValue(text, section, key, value));
  QZ_FUZZ_CHECK(pf::ReadProfileString(section, key, "", 2000, manifest.path) ==
                posix::ReadProfileStringFromText(written_text, section, key, "", 2000));
  CheckEntry(manifest, written_text, section, number);
  return 0;
}
