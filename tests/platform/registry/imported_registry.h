// Registry values for a test, written by the system's own registry editor: Wine's
// "regedit /S" imports a registry file, so that platform::ReadRegistryValue then reads
// what the editor stored. Natively the import goes into a Wine prefix of the build
// folder, which the posix backend then reads through its text files; under Wine it goes
// into the registry of the prefix the test runs in.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qz::test {

class ImportedRegistry {
 public:
  // Imports a registry file given as its text; the file is written in UTF-16LE with a
  // byte-order mark and CR LF line ends, as the editor exports "Version 5.00" files.
  explicit ImportedRegistry(std::u16string_view reg_file_text);
  ~ImportedRegistry();
  ImportedRegistry(const ImportedRegistry&) = delete;
  ImportedRegistry& operator=(const ImportedRegistry&) = delete;

  // Why the import could not even be tried ("wine is not installed"); empty otherwise.
  const std::string& unavailable() const { return unavailable_; }
  // Why the import failed; empty when the values were imported.
  const std::string& failure() const { return failure_; }

 private:
  std::string unavailable_;
  std::string failure_;
  // What the import changed in this process to let the backend see the values (natively,
  // the prefix it reads), undone when the import goes.
  std::shared_ptr<void> redirection_;
};

// The bytes of a registry file as the editor reads it: a byte-order mark, UTF-16LE, and
// CR LF for every "\n".
std::string RegFileBytes(std::u16string_view text);

}  // namespace qz::test
