// Implements platform/lz.h, the LZ expansion library, over files of the prefix: handles,
// the file reading in large blocks and the name fallback. The header test and the
// decoding are the SZDD parser's (format/szdd_decoder.h).
//
// A file is opened as the system's library opens it (OpenFile with OF_READ): for reading,
// sharing reading and writing, through the one route of host_files.h, so a handle that
// denies sharing keeps it out and the last error says why. The descriptor stays open,
// with its share mode, until the handle is closed.
#include "platform/lz.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/posix/host/host_calls.h"
#include "platform/posix/host/host_files.h"
#include "platform/posix/host/last_error.h"
#include "platform/posix/host/unique_descriptor.h"
#include "format/szdd_decoder.h"

namespace qz::platform {

namespace {

using qz::SzddDecoder;
using posix::UniqueDescriptor;

// The library's error values: an unknown handle or a file that cannot be opened, and a
// failed read of the file.
constexpr int kErrorBadHandle = -1;
constexpr int kErrorRead = -4;

constexpr std::size_t kInputBlock = 64 * 1024;
// Fewer bytes than one whole group of items: time to read the next block.
constexpr std::size_t kRefillBelow = 17;

// The name under which the library looks for a file that is missing: the name as the
// compressing tool stores it. Within the last path component, the text after the first
// "." gets its last character replaced by "_" when it has three or more characters, and
// "_" appended when it has fewer; a name without "." gets "._" appended.
std::string CompressedName(std::string_view path) {
  std::string name(path);
  const std::size_t separator = name.find_last_of("\\/");
  const std::size_t component = separator == std::string::npos ? 0 : separator + 1;
  const std::size_t dot = name.find('.', component);
  if (dot == std::string::npos) return name + "._";
  if (name.size() - (dot + 1) < 3) return name + "_";
  name.back() = '_';
  return name;
}

// Opens a file for reading as the library's OpenFile does; -1 with the last error set
// when it cannot be opened.
int OpenForExpansion(std::string_view windows_path) {
  return posix::OpenWindowsFile(windows_path, {.read = true}, {.read = true, .write = true},
                                posix::Disposition::kOpenExisting);
}

// One open file: compressed (a decoder) or read as it stands (none).
class LzFile {
 public:
  explicit LzFile(UniqueDescriptor file) : file_(std::move(file)), input_(kInputBlock) {}
  LzFile(const LzFile&) = delete;
  LzFile& operator=(const LzFile&) = delete;

  // Reads the start of the file and decides from its header how the file is read. A file
  // that does not begin with the whole header, magic and mode 'A', is read as it stands,
  // as the system's library does.
  bool Start() {
    if (!Refill()) return false;
    if (qz::IsSzddHeader({input_.data(), input_end_})) {
      decoder_ = std::make_unique<SzddDecoder>();
      input_begin_ = qz::kSzddHeaderSize;
    }
    return true;
  }

  int Read(std::uint8_t* buffer, std::size_t count) {
    return decoder_ ? ReadDecoded(buffer, count) : ReadAsItStands(buffer, count);
  }

 private:
  std::size_t Buffered() const { return input_end_ - input_begin_; }

  // Moves the unread input to the front and reads the next block behind it.
  bool Refill() {
    std::memmove(input_.data(), input_.data() + input_begin_, Buffered());
    input_end_ = Buffered();
    input_begin_ = 0;
    const std::optional<std::size_t> got =
        posix::host::ReadFully(file_.get(), input_.data() + input_end_, input_.size() - input_end_);
    if (!got) return false;
    input_end_ += *got;
    file_ended_ = input_end_ < input_.size();
    return true;
  }

  int ReadDecoded(std::uint8_t* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      const std::span<const std::uint8_t> available = decoder_->Available();
      if (!available.empty()) {
        const std::size_t n = std::min(available.size(), count - done);
        std::memcpy(buffer + done, available.data(), n);
        decoder_->Take(n);
        done += n;
        continue;
      }
      if (decoder_->finished()) break;
      if (Buffered() < kRefillBelow && !file_ended_ && !Refill()) return kErrorRead;
      input_begin_ += decoder_->Decode({input_.data() + input_begin_, Buffered()}, file_ended_);
    }
    return static_cast<int>(done);
  }

  int ReadAsItStands(std::uint8_t* buffer, std::size_t count) {
    const std::size_t from_block = std::min(Buffered(), count);
    std::memcpy(buffer, input_.data() + input_begin_, from_block);
    input_begin_ += from_block;
    if (from_block == count || file_ended_) return static_cast<int>(from_block);
    const std::optional<std::size_t> got =
        posix::host::ReadFully(file_.get(), buffer + from_block, count - from_block);
    if (!got) return kErrorRead;
    return static_cast<int>(from_block + *got);
  }

  UniqueDescriptor file_;
  std::vector<std::uint8_t> input_;
  std::size_t input_begin_ = 0;
  std::size_t input_end_ = 0;
  bool file_ended_ = false;
  std::unique_ptr<SzddDecoder> decoder_;
};

// The open files; a handle is its slot's index plus one, and closed slots are reused.
// A file is used by one thread at a time, but the table is shared by all.
class HandleTable {
 public:
  int Add(std::shared_ptr<LzFile> file) {
    std::lock_guard lock(mutex_);
    auto slot = std::find(files_.begin(), files_.end(), nullptr);
    if (slot == files_.end()) slot = files_.insert(files_.end(), nullptr);
    *slot = std::move(file);
    return static_cast<int>(slot - files_.begin()) + 1;
  }

  std::shared_ptr<LzFile> Find(int handle) {
    std::lock_guard lock(mutex_);
    if (handle <= 0 || static_cast<std::size_t>(handle) > files_.size()) return nullptr;
    return files_[static_cast<std::size_t>(handle) - 1];
  }

  void Remove(int handle) {
    std::lock_guard lock(mutex_);
    if (handle <= 0 || static_cast<std::size_t>(handle) > files_.size()) return;
    files_[static_cast<std::size_t>(handle) - 1].reset();
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<LzFile>> files_;
};

HandleTable& Handles() {
  static HandleTable table;
  return table;
}

}  // namespace

int LzOpenRead(std::string_view path) {
  // Any failure to open the name, not only a missing file, makes the library try the
  // compressed name; the last error is then that open's.
  UniqueDescriptor file_descriptor(OpenForExpansion(path));
  if (!file_descriptor.valid()) file_descriptor.reset(OpenForExpansion(CompressedName(path)));
  if (!file_descriptor.valid()) return kErrorBadHandle;
  auto file = std::make_shared<LzFile>(std::move(file_descriptor));
  if (!file->Start()) return kErrorBadHandle;
  return Handles().Add(std::move(file));
}

int LzRead(int handle, void* buffer, int count) {
  if (const std::optional<std::uint32_t> fault = InjectedFault(FaultOperation::kLzRead)) {
    posix::SetLastError(*fault);
    return kErrorRead;
  }
  const std::shared_ptr<LzFile> file = Handles().Find(handle);
  if (!file) return kErrorBadHandle;
  if (count <= 0) return 0;
  return file->Read(static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(count));
}

void LzClose(int handle) { Handles().Remove(handle); }

}  // namespace qz::platform
