/*
 * Builds the table that the in-process fault cases and the crash cases both walk. For each
 * operation, prepare lays out files or handles before any fault is armed, call makes call n and
 * maps its result to kSucceeded, kFailed or a description of anything else, and, where the effect
 * is on disk, took_effect reads call n's trace back. The rows with such a check give call n its
 * own numbered file or key, so one call's trace is never mistaken for another's. The rows are made
 * once, on first use, and looked up by operation.
 */
#include "operation_table.h"

#include <gtest/gtest.h>

#include "platform/lz.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "scratch_folder.h"
#include "startable_module.h"

namespace qz::test {

namespace pf = qz::platform;
using pf::FaultOperation;

namespace {

std::string Numbered(const std::string& stem, int n) { return stem + std::to_string(n); }

std::string FromBool(bool succeeded) { return succeeded ? kSucceeded : kFailed; }

// The open is exclusive, so a file that is missing or still held by some handle gives nothing,
// which the write check counts as half done.
std::optional<std::uint32_t> SizeOf(const std::string& path) {
  const pf::FileHandle file = pf::OpenFile(path, pf::OpenMode::kReadExclusiveExisting);
  if (!file.valid()) return std::nullopt;
  const std::uint32_t size = pf::FileSize(file);
  static_cast<void>(pf::CloseFile(file));  // the test's own handle; its close is not what is checked
  return size;
}

// Opens one handle per call on files "<stem>1", "<stem>2"...
void OpenPerCall(OperationFixture& fixture, const std::string& stem, pf::OpenMode mode) {
  // Entry n-1 of files belongs to call n, as HandleFor expects. An ASSERT here leaves only this
  // helper, so the caller must check for a fatal failure.
  for (int n = 1; n <= kCallsPerRow; ++n) {
    fixture.files.push_back(pf::OpenFile(fixture / Numbered(stem, n), mode));
    ASSERT_TRUE(fixture.files.back().valid()) << "error " << pf::LastError();
  }
}

// n counts from 1, so call 1 uses files[0]; at() throws for an n past what prepare opened.
pf::FileHandle HandleFor(const OperationFixture& fixture, int n) {
  return fixture.files.at(static_cast<std::size_t>(n - 1));
}

// The copy check compares the target with this text: a target holding other bytes counts as half
// done.
const std::string kCopied = "the source's bytes";
// The profile file starts with these bytes; the check says "as before" only while the file still
// begins with them.
const std::string kProfile = "[Status]\r\nCurStat=1\r\n";

std::vector<OperationRow> MakeRows() {
  return {
      {FaultOperation::kOpen,
       [](OperationFixture& f) { WriteText(f / "file", "x"); },
       [](OperationFixture& f, int) {
         // The open row has no check on disk. The handle is closed at once so that the next call's
         // exclusive open of the same file is not refused by this one.
         const pf::FileHandle file = pf::OpenFile(f / "file", pf::OpenMode::kReadExclusiveExisting);
         // the test's own handle; its close is not what is checked
         if (file.valid()) static_cast<void>(pf::CloseFile(file));
         return FromBool(file.valid());
       },
       nullptr},
      {FaultOperation::kRead,
       [](OperationFixture& f) {
         WriteText(f / "file", "abcdef");
         // The three calls share one handle opened before arming, and each reads the next byte;
         // "abcdef" has more bytes than kCallsPerRow.
         f.files.push_back(pf::OpenFile(f / "file", pf::OpenMode::kReadExclusiveExisting));
       },
       [](OperationFixture& f, int) -> std::string {
         char byte = 0;
         const std::optional<std::uint32_t> read = pf::ReadFile(f.files.at(0), &byte, 1);
         if (!read) return kFailed;
         // A read of zero bytes, as at the end of the file, is reported as an odd result, not as a
         // success.
         return *read == 1 ? kSucceeded : "read " + std::to_string(*read) + " bytes";
       },
       nullptr},
      {FaultOperation::kWrite,
       [](OperationFixture& f) { OpenPerCall(f, "written", pf::OpenMode::kWriteExclusiveCreateAlways); },
       [](OperationFixture& f, int n) -> std::string {
         const std::optional<std::uint32_t> written = pf::WriteFile(HandleFor(f, n), "w", 1);
         if (!written) return kFailed;
         return *written == 1 ? kSucceeded : "wrote " + std::to_string(*written) + " bytes";
       },
       [](const std::string& folder, int n) -> std::optional<bool> {
         // Each call writes one byte to a file created empty, so size 1 is done and 0 is as
         // before. Any other size, or a file that cannot be opened, is half done.
         const std::optional<std::uint32_t> size = SizeOf(folder + Numbered("written", n));
         if (size == 1u) return true;
         if (size == 0u) return false;
         return std::nullopt;
       }},
      {FaultOperation::kFlush,
       [](OperationFixture& f) { OpenPerCall(f, "flushed", pf::OpenMode::kWriteExclusiveCreateAlways); },
       [](OperationFixture& f, int n) { return FromBool(pf::FlushFile(HandleFor(f, n))); },
       nullptr},
      {FaultOperation::kClose,
       [](OperationFixture& f) { OpenPerCall(f, "closed", pf::OpenMode::kWriteExclusiveCreateAlways); },
       [](OperationFixture& f, int n) {
         // A close lets the handle go whatever it reports.
         const bool closed = pf::CloseFile(HandleFor(f, n));
         // Marking the entry invalid keeps the destructor and Effects from closing the handle
         // again.
         f.files.at(static_cast<std::size_t>(n - 1)) = pf::FileHandle();
         return FromBool(closed);
       },
       nullptr},
      {FaultOperation::kCopy,
       [](OperationFixture& f) { WriteText(f / "source", kCopied); },
       [](OperationFixture& f, int n) {
         // Each call has its own target, so with overwrite off a target that is already there is
         // refused, not replaced.
         return FromBool(pf::CopyFile(f / "source", f / Numbered("copy", n), /*overwrite=*/false));
       },
       [](const std::string& folder, int n) -> std::optional<bool> {
         const std::string target = folder + Numbered("copy", n);
         if (!pf::PathExists(target)) return false;
         if (ReadText(target) == kCopied) return true;
         return std::nullopt;
       }},
      {FaultOperation::kMove,
       [](OperationFixture& f) {
         for (int n = 1; n <= kCallsPerRow; ++n) WriteText(f / Numbered("from", n), "moved");
       },
       [](OperationFixture& f, int n) {
         return FromBool(pf::MoveFile(f / Numbered("from", n), f / Numbered("to", n)));
       },
       [](const std::string& folder, int n) -> std::optional<bool> {
         const bool from = pf::PathExists(folder + Numbered("from", n));
         const bool to = pf::PathExists(folder + Numbered("to", n));
         // Exactly one of the two names existing means the move was whole or never happened. For
         // example, from1 gone and to1 present gives true. Both names or neither is half done.
         if (from != to) return to;
         return std::nullopt;
       }},
      {FaultOperation::kDelete,
       [](OperationFixture& f) {
         for (int n = 1; n <= kCallsPerRow; ++n) WriteText(f / Numbered("doomed", n), "x");
       },
       [](OperationFixture& f, int n) { return FromBool(pf::DeleteFile(f / Numbered("doomed", n))); },
       [](const std::string& folder, int n) -> std::optional<bool> {
         // A delete has no half-done state here: the file is either gone or not.
         return !pf::PathExists(folder + Numbered("doomed", n));
       }},
      {FaultOperation::kCreateFolder,
       [](OperationFixture&) {},
       [](OperationFixture& f, int n) -> std::string {
         // Nothing is prepared: folderN does not exist until call n makes it, so PathExists alone
         // tells done from as before.
         const std::uint32_t result = pf::CreateFolder(f / Numbered("folder", n));
         if (result == 0) return kSucceeded;
         // The failure value is the system error code, the same that LastError() gives.
         return result == pf::LastError() ? kFailed : "gave " + std::to_string(result);
       },
       [](const std::string& folder, int n) -> std::optional<bool> {
         return pf::PathExists(folder + Numbered("folder", n));
       }},
      {FaultOperation::kLzRead,
       [](OperationFixture& f) {
         WriteText(f / "plain.txt", "abcdef");
         f.lz_file = pf::LzOpenRead(f / "plain.txt");
         // The destructor closes lz_file only when it is positive, so a failed open must stop the
         // row here.
         ASSERT_GT(f.lz_file, 0);
       },
       [](OperationFixture& f, int) -> std::string {
         char byte = 0;
         // A negative count means failure; otherwise it is the number of bytes read.
         const int read = pf::LzRead(f.lz_file, &byte, 1);
         if (read < 0) return kFailed;
         return read == 1 ? kSucceeded : "read " + std::to_string(read) + " bytes";
       },
       nullptr},
      {FaultOperation::kProfileWrite,
       [](OperationFixture& f) { WriteText(f / "QZUpdate.ini", kProfile); },
       [](OperationFixture& f, int n) {
         // Each call writes its own key, KeyN, into the Status section, so the check can find that
         // call's line.
         return FromBool(pf::WriteProfileString("Status", Numbered("Key", n), "v", f / "QZUpdate.ini"));
       },
       [](const std::string& folder, int n) -> std::optional<bool> {
         const std::string text = ReadText(folder + "QZUpdate.ini");
         const std::string line = Numbered("Key", n) + "=v\r\n";
         // For example, a finished call 2 leaves "Key2=v\r\n" in the file.
         if (text.find(line) != std::string::npos) return true;
         // Nothing written: not even another byte of the file changed.
         if (text.rfind(kProfile, 0) == 0 && text.find(Numbered("Key", n)) == std::string::npos) return false;
         // Any other content, such as original bytes that changed, counts as half done.
         return std::nullopt;
       }},
      {FaultOperation::kStartProcess,
       [](OperationFixture& f) {
         const StartableModule module = MakeStartableModule(f.folder);
         // The fixture has no field for the path or the command line, so prepare passes them to
         // call through module.txt.
         WriteText(f / "module.txt", module.module_path + "\n" + module.command_line);
       },
       [](OperationFixture& f, int) {
         const std::string text = ReadText(f / "module.txt");
         const std::size_t line = text.find('\n');
         // The text before the first newline is the module path; the rest is the command line.
         return FromBool(pf::StartProcess(text.substr(0, line), text.substr(line + 1)));
       },
       nullptr},
  };
}

}  // namespace

// Skips invalid entries, which a close call has already released.
OperationFixture::~OperationFixture() {
  for (const pf::FileHandle file : files) {
    // the test's own handle; its close is not what is checked
    if (file.valid()) static_cast<void>(pf::CloseFile(file));
  }
  if (lz_file > 0) pf::LzClose(lz_file);
}

const std::vector<OperationRow>& OperationRows() {
  // Built on first use and kept for the whole process, so the references that callers hold stay
  // valid.
  static const std::vector<OperationRow> rows = MakeRows();
  return rows;
}

const OperationRow& RowOf(FaultOperation operation) {
  for (const OperationRow& row : OperationRows()) {
    if (row.operation == operation) return row;
  }
  // Reached when an operation has no row.
  throw std::logic_error("no row for the operation");
}

}  // namespace qz::test
