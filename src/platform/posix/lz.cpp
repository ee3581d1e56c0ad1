// The LZ expansion library over the prefix: handles, the file reading in large blocks,
// the SZDD header and the name fallback. The decoding itself is SzddDecoder's.
#include "platform/lz.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/host_paths.h"
#include "platform/posix/szdd_decoder.h"

namespace qz::platform {

namespace {

using posix::SzddDecoder;

// The library's error values: an unknown handle or a file that cannot be opened, and a
// failed read of the file.
constexpr int kErrorBadHandle = -1;
constexpr int kErrorRead = -4;

constexpr std::array<std::uint8_t, 8> kSzddMagic = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr std::uint8_t kModeA = 'A';
// Magic, mode, the name's missing character and the uncompressed length.
constexpr std::size_t kHeaderSize = 14;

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

// Opens a regular file for reading; -1 when it does not exist or cannot be read.
int OpenRegularFile(std::string_view windows_path) {
  const std::string host_path = posix::HostPath(windows_path);
  if (host_path.empty()) return -1;
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads as much as fits, stopping only at the end of the file. The count read, or
// nothing when the read failed.
std::optional<std::size_t> ReadFully(int fd, std::uint8_t* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(fd, buffer + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// One open file: compressed (a decoder) or read as it stands (none).
class LzFile {
 public:
  explicit LzFile(int fd) : fd_(fd), input_(kInputBlock) {}
  ~LzFile() { ::close(fd_); }
  LzFile(const LzFile&) = delete;
  LzFile& operator=(const LzFile&) = delete;

  // Reads the start of the file and decides from its header how the file is read. A file
  // that does not begin with the whole header, magic and mode 'A', is read as it stands,
  // as the system's library does.
  bool Start() {
    if (!Refill()) return false;
    const std::uint8_t* start = input_.data();
    const bool compressed = input_end_ >= kHeaderSize &&
                            std::equal(kSzddMagic.begin(), kSzddMagic.end(), start) &&
                            start[kSzddMagic.size()] == kModeA;
    if (compressed) {
      decoder_ = std::make_unique<SzddDecoder>();
      input_begin_ = kHeaderSize;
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
        ReadFully(fd_, input_.data() + input_end_, input_.size() - input_end_);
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
    const std::optional<std::size_t> got = ReadFully(fd_, buffer + from_block, count - from_block);
    if (!got) return kErrorRead;
    return static_cast<int>(from_block + *got);
  }

  int fd_;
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
  int fd = OpenRegularFile(path);
  if (fd < 0) fd = OpenRegularFile(CompressedName(path));
  if (fd < 0) return kErrorBadHandle;
  auto file = std::make_shared<LzFile>(fd);
  if (!file->Start()) return kErrorBadHandle;
  return Handles().Add(std::move(file));
}

int LzRead(int handle, void* buffer, int count) {
  const std::shared_ptr<LzFile> file = Handles().Find(handle);
  if (!file) return kErrorBadHandle;
  if (count <= 0) return 0;
  return file->Read(static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(count));
}

void LzClose(int handle) { Handles().Remove(handle); }

}  // namespace qz::platform
