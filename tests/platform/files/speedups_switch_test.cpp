// The one switch of the posix backend's speed-ups (QZ_POSIX_CACHES): what its value
// means, and that a process started with it off keeps nothing. The test command runs the
// suites that use the backend once with the speed-ups on and once with them off; this
// case holds each run to the state its environment asks for, so a switch that no longer
// reaches a speed-up fails here rather than leaving the second run a copy of the first.
#include "platform/posix/speedups/speedups_switch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/profile.h"
#include "scratch_folder.h"

namespace qz::platform::posix {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;
using test::WriteText;

TEST(SpeedupsSwitchTest, OnlyOffTurnsThemOff) {
  struct Case {
    const char* value;  // null: the variable is not set
    bool on;
  };
  const Case cases[] = {
      {nullptr, true}, {"", true}, {"on", true}, {"1", true}, {"of", true}, {"offf", true},
      {"off", false},  {"OFF", false}, {"Off", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpeedupsOnFor(c.value), c.on) << (c.value == nullptr ? "(not set)" : c.value);
  }
}

// The descriptors the process holds that are change-report queues (inotify), which every
// kept folder and listing needs and nothing else makes.
int ChangeReportQueues() {
  int queues = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error && target.string() == "anon_inode:inotify") ++queues;
  }
  return queues;
}

TEST(SpeedupsSwitchTest, TheProcessFollowsItsEnvironment) {
  const bool on = SpeedupsOnFor(std::getenv("QZ_POSIX_CACHES"));
  ASSERT_EQ(SpeedupsOn(), on);
  // Lookups of names spelt in another letter case, and profile reads, each of which would
  // keep something with the speed-ups on.
  ScratchFolder folder;
  const std::string path = folder / "Settings.ini";
  WriteText(path, "[s]\r\nk=1\r\n");
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(PathExists(folder / "SETTINGS.INI"));
    EXPECT_EQ(ReadProfileInt("s", "k", 0, folder / "settings.ini"), 1);
  }
  EXPECT_EQ(ChangeReportQueues() > 0, on) << "QZ_POSIX_CACHES is "
                                          << (std::getenv("QZ_POSIX_CACHES") ? std::getenv("QZ_POSIX_CACHES")
                                                                             : "not set");
}

}  // namespace
}  // namespace qz::platform::posix
