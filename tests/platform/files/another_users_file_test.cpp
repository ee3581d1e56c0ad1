// Another user's file (root's, readable by all, with its owner's write bit, so not
// read-only): it reads, but cannot be written or given other attributes: access denied
// (5), as Windows refuses a file whose rights the user lacks. The emulation's own check of
// the write bit passes; the kernel refuses, as it refuses Wine. Root is refused nothing,
// so the case skips as root.
#include <gtest/gtest.h>

#include <functional>

#include "platform/files.h"
#include "test_user.h"

namespace qz::platform {
namespace {

bool Opens(const char* path, OpenMode mode) {
  FileHandle file = OpenFile(path, mode);
  if (!file.valid()) return false;
  static_cast<void>(CloseFile(file));  // the test's own handle; only the open is checked
  return true;
}

TEST(AnotherUsersFileTest, ReadsButRefusesEveryChange) {
  QZ_SKIP_WITH_REASON(test::WhyNotAnOrdinaryUser());
  test::HostRootDrive drive;
  const char* file = test::kAnotherUsersFile;
  ASSERT_TRUE(Opens(file, OpenMode::kReadShareReadExisting)) << "error " << LastError();
  struct Refusal {
    const char* what;
    std::function<bool()> call;  // true when the call succeeded
  };
  const Refusal refusals[] = {
      {"open for writing", [&] { return Opens(file, OpenMode::kReadWriteShareReadExisting); }},
      {"open to add to", [&] { return Opens(file, OpenMode::kWriteExclusiveOpenAlways); }},
      {"made read-only", [&] { return SetAttributesReadOnly(file); }},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    EXPECT_FALSE(refusal.call());
    EXPECT_EQ(LastError(), kErrorAccessDenied);
  }
  EXPECT_TRUE(Opens(file, OpenMode::kReadShareReadExisting)) << "still there, and readable";
}

}  // namespace
}  // namespace qz::platform
