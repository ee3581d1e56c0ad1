/*
 * Makes a uniquely named scratch folder for each test and removes it, with its content,
 * afterwards. Also gives whole-file reads and writes through the platform layer that report
 * problems as test failures instead of throwing.
 */
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "platform/files.h"

namespace qz::test {

namespace pf = qz::platform;

ScratchFolder::ScratchFolder() {
  static std::atomic<unsigned> counter{0};
  // The name joins a number drawn once per process, cut to five digits, with a counter: a run
  // value of 1234567 gives "qzt34567_0", then "qzt34567_1".
  static const unsigned run = std::random_device{}();
  for (;;) {
    path_ = pf::TempFolder() + "qzt" + std::to_string(run % 100000) + "_" +
            std::to_string(counter++);
    const std::uint32_t error = pf::CreateFolder(path_);
    if (error == 0) break;
    // A name that already exists is skipped by trying the next counter; any other error is
    // reported as a test failure and the loop stops.
    if (error != pf::kErrorAlreadyExists) {
      ADD_FAILURE() << "cannot create the scratch folder " << path_ << ": error " << error;
      break;
    }
  }
  path_ += "\\";
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

void RemoveTree(const std::string& folder) {
  // The "*.*" pattern needs the folder to end in a backslash, and so do the recursive calls.
  for (const pf::FolderEntry& entry : pf::ListFolder(folder + "*.*")) {
    if (entry.name == "." || entry.name == "..") continue;
    const std::string path = folder + entry.name;
    if (entry.is_directory) {
      RemoveTree(path + "\\");
    } else {
      // Clearing the attributes lets read-only files be deleted.
      static_cast<void>(pf::SetAttributesNormal(path));  // clean-up or setup: the next step tells
      static_cast<void>(pf::DeleteFile(path));  // clean-up or setup: what cannot go does not matter here
    }
  }
  // clean-up: a folder that stays is harmless
  static_cast<void>(pf::RemoveFolder(folder.substr(0, folder.size() - 1)));
}

void WriteBytes(std::string_view path, const Bytes& bytes) {
  pf::FileHandle file = pf::OpenFile(path, pf::OpenMode::kWriteExclusiveCreateAlways);
  // On failure, ASSERT_TRUE returns from this function, so nothing is written through an invalid
  // handle.
  ASSERT_TRUE(file.valid()) << "cannot create " << path << ": error " << pf::LastError();
  if (!bytes.empty()) {
    auto written = pf::WriteFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    EXPECT_TRUE(written && *written == bytes.size()) << "short write to " << path;
  }
  EXPECT_TRUE(pf::CloseFile(file));
}

void WriteText(std::string_view path, std::string_view text) { WriteBytes(path, ToBytes(text)); }

Bytes ReadBytes(std::string_view path) {
  Bytes bytes;
  pf::FileHandle file = pf::OpenFile(path, pf::OpenMode::kReadExclusiveExisting);
  if (!file.valid()) {
    ADD_FAILURE() << "cannot open " << path << ": error " << pf::LastError();
    return bytes;
  }
  // The buffer is sized from the file's length first; an empty file gets no read call.
  bytes.resize(pf::FileSize(file));
  if (!bytes.empty()) {
    auto read = pf::ReadFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    EXPECT_TRUE(read && *read == bytes.size()) << "short read of " << path;
  }
  static_cast<void>(pf::CloseFile(file));  // the test's own handle; its close is not what is checked
  return bytes;
}

std::string ReadText(std::string_view path) {
  Bytes bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace qz::test
