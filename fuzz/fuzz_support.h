// What the fuzz targets share: the check that turns a broken property into a finding, and
// for the targets that reach files, a prefix of their own and whole-file access through
// the platform layer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_input.h"

namespace qz::fuzz {

// Reports a property that does not hold and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const char* file, int line, const char* condition);

#define QZ_FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::qz::fuzz::Fail(__FILE__, __LINE__, #condition))

// Points the posix backend at a fresh prefix in a memory file system (else the host's
// temporary folder), removed when the process exits normally, unless WINEPREFIX already
// names one: a fuzz target never touches a real prefix's files by chance.
void UsePrivatePrefix();

// A folder of the prefix's temporary folder for this process, ending in "\"; made on
// first use.
const std::string& WorkFolder();

// Creates or truncates a file and writes the bytes; aborts when that fails (the prefix is
// the target's own, so it cannot).
void WriteWholeFile(std::string_view path, std::span<const std::uint8_t> bytes);
void WriteWholeFile(std::string_view path, std::string_view text);
// The file's content, or nothing when it cannot be opened or read whole.
std::optional<Bytes> ReadWholeFile(std::string_view path);

}  // namespace qz::fuzz
