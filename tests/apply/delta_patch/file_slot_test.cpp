// FileSlot: the patcher's only way to its files.
#include <gtest/gtest.h>

#include <string>

#include "apply/file_slot.h"
#include "platform/files.h"
#include "scratch_folder.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;

// A refill replaces path and tag but keeps the open handle: a 2500-character path is cut to its
// first 1999, and the earlier handle stays until Close.
TEST(FileSlotTest, FillCutsThePathAndLeavesTheHandle) {
  ScratchFolder scratch;
  WriteText(scratch / "a.txt", "abc");
  FileSlot slot;
  FillFileSlot(slot, scratch / "a.txt", 0);
  ASSERT_TRUE(slot.Open(SlotMode::kRead));
  const std::intptr_t open_handle = slot.handle.value();

  FillFileSlot(slot, std::string(2500, 'p'), 7);
  EXPECT_EQ(slot.path, std::string(1999, 'p'));
  EXPECT_EQ(slot.tag, 7);
  EXPECT_EQ(slot.handle.value(), open_handle);
  slot.Close();
  EXPECT_FALSE(slot.handle.valid());
}

TEST(FileSlotTest, ModesOpenExistingForReadingAndCreateAnewForWriting) {
  ScratchFolder scratch;
  FileSlot slot;
  FillFileSlot(slot, scratch / "f.bin", 0);

  // Reading opens only an existing file, so this Open fails and leaves no handle; writing then
  // creates anew, truncating "old content".
  EXPECT_FALSE(slot.Open(SlotMode::kRead)) << "reading needs an existing file";
  EXPECT_FALSE(slot.handle.valid());

  WriteText(slot.path, "old content");
  ASSERT_TRUE(slot.Open(SlotMode::kWrite));
  EXPECT_TRUE(slot.WriteAll("new", 3));
  slot.Close();
  EXPECT_EQ(ReadText(slot.path), "new") << "writing truncates an existing file";

  // No sharing: a second open of the same file fails while the first is held.
  ASSERT_TRUE(slot.Open(SlotMode::kRead));
  FileSlot second;
  FillFileSlot(second, slot.path, 0);
  // The first slot still holds the file, so a second open of it fails.
  EXPECT_FALSE(second.Open(SlotMode::kRead));
  EXPECT_FALSE(slot.WriteAll("x", 1)) << "a slot opened for reading cannot write";
  slot.Close();
}

// Values outside the two named modes (0, 3 and -1) make Open fail and clear the handle without
// closing it, so the test keeps a copy and closes it itself.
TEST(FileSlotTest, AnyOtherModeOpensNothingAndForgetsTheHandle) {
  ScratchFolder scratch;
  WriteText(scratch / "f.bin", "abc");
  FileSlot slot;
  FillFileSlot(slot, scratch / "f.bin", 0);
  ASSERT_TRUE(slot.Open(SlotMode::kRead));
  const pf::FileHandle held = slot.handle;

  for (int mode : {0, 3, -1}) {
    EXPECT_FALSE(slot.Open(static_cast<SlotMode>(mode))) << "mode " << mode;
    EXPECT_FALSE(slot.handle.valid());
  }
  EXPECT_TRUE(pf::CloseFile(held));
}

TEST(FileSlotTest, ReadExactJudgesTheCount) {
  ScratchFolder scratch;
  WriteText(scratch / "f.bin", "12345");
  FileSlot slot;
  FillFileSlot(slot, scratch / "f.bin", 0);
  ASSERT_TRUE(slot.Open(SlotMode::kRead));
  EXPECT_EQ(slot.Size(), 5u);

  std::string buffer(8, '\0');
  EXPECT_TRUE(slot.ReadExact(buffer.data(), 3));
  EXPECT_EQ(buffer.substr(0, 3), "123");
  // ReadExact succeeds only when the whole count arrives: after 3 of 5 bytes, a read of 3 finds
  // only 2 and fails, while a count of 0 succeeds.
  EXPECT_FALSE(slot.ReadExact(buffer.data(), 3)) << "only 2 bytes were left";
  EXPECT_TRUE(slot.ReadExact(buffer.data(), 0));
  slot.Close();
}

}  // namespace
}  // namespace qz::test
