// Top-level windows: what another process sees of a program's windows, and how their
// class names are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>

#include "helper_process.h"
#include "platform/window_list.h"

namespace qz::platform {
namespace {

using test::HelperEnding;
using test::HelperProcess;

// A class name of this test alone, so that windows of other runs never count.
std::string UniqueClassName(const std::string& base) {
  // Builds one std::random_device and draws one number from it. Kept under 1000000, it adds at
  // most six digits to the base name.
  return base + std::to_string(std::random_device()() % 1000000);
}

// Destroys its window when the test ends.
class TestWindow {
 public:
  // The window can fail to be created. Each test asserts valid() itself, and the destructor skips
  // a window that is not valid.
  explicit TestWindow(const std::string& class_name) : window_(CreateTopLevelWindow(class_name, "test")) {}
  ~TestWindow() {
    if (window_.valid()) DestroyTopLevelWindow(window_);
  }
  // Copying is deleted so that only one object destroys each window.
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  WindowHandle window() const { return window_; }

 private:
  WindowHandle window_;
};

// The class-name buffer size used wherever a full name is wanted. ClassNameIsCutToTheBuffer shows
// that a buffer of n keeps at most n − 1 characters.
constexpr std::size_t kGuardCount = 255;

// The windows of that class name (as the guard reads names).
std::vector<WindowHandle> WindowsOfClass(const std::string& class_name) {
  std::vector<WindowHandle> found;
  // TopLevelWindows cuts each class name to the buffer given. The match must be exact, so a name
  // cut short by the buffer would not count.
  for (const TopLevelWindow& window : TopLevelWindows(kGuardCount)) {
    if (window.class_name == class_name) found.push_back(window.window);
  }
  return found;
}

bool ListsClass(const std::string& class_name) {
  // This is a second listing, one that returns only class names. Tests use it to check that a
  // class appears nowhere.
  const std::vector<std::string> names = TopLevelWindowClassNames(kGuardCount);
  return std::find(names.begin(), names.end(), class_name) != names.end();
}

TEST(TopLevelWindowTest, IsListedByItsClassUntilDestroyed) {
  const std::string class_name = UniqueClassName("QZTestWindow");
  WindowHandle window = CreateTopLevelWindow(class_name, "listed");
  ASSERT_TRUE(window.valid());
  EXPECT_EQ(WindowsOfClass(class_name), std::vector<WindowHandle>{window});
  DestroyTopLevelWindow(window);
  EXPECT_TRUE(WindowsOfClass(class_name).empty());
}

TEST(TopLevelWindowTest, ClassNameIsCutToTheBuffer) {
  const std::string class_name = UniqueClassName("QZTestCutName");
  TestWindow window(class_name);
  ASSERT_TRUE(window.window().valid());
  struct Case {
    std::size_t buffer_size;
    std::string expected;
  };
  // A buffer of the name's size plus one keeps the whole name. A buffer of its exact size drops
  // the last character, 6 keeps "QZTes", and 1 keeps nothing.
  for (const Case& c : {Case{kGuardCount, class_name}, Case{class_name.size() + 1, class_name},
                        Case{class_name.size(), class_name.substr(0, class_name.size() - 1)},
                        Case{6, "QZTes"}, Case{1, ""}}) {
    const std::vector<TopLevelWindow> windows = TopLevelWindows(c.buffer_size);
    const auto mine = std::find_if(windows.begin(), windows.end(),
                                   [&](const TopLevelWindow& listed) { return listed.window == window.window(); });
    // The window must be listed whatever the buffer size. Only the name is cut.
    ASSERT_NE(mine, windows.end()) << "buffer " << c.buffer_size;
    EXPECT_EQ(mine->class_name, c.expected) << "buffer " << c.buffer_size;
  }
}

// Within one process, a name differing only in letter case joins the class already registered.
// Both windows are listed under the lowercase name, and the uppercase name never appears.
TEST(TopLevelWindowTest, ClassOfAnotherLetterCaseJoinsTheOneThisProcessRegistered) {
  const std::string class_name = UniqueClassName("qztestcase");
  std::string upper = class_name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  TestWindow first(class_name);
  TestWindow second(upper);
  ASSERT_TRUE(first.window().valid());
  ASSERT_TRUE(second.window().valid());
  EXPECT_EQ(WindowsOfClass(class_name).size(), 2u);
  EXPECT_FALSE(ListsClass(upper));
}

TEST(TopLevelWindowAcrossProcessesTest, ClassesOfDifferentLetterCaseAreDifferent) {
  const std::string class_name = UniqueClassName("qztestcase");
  std::string upper = class_name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Here the helper is given an empty first argument and the class name second. The Preflight test
  // passes a mutex name first and an empty second. The helper registers its window class in its
  // own process before this one registers the lowercase name.
  HelperProcess helper({"", upper}, HelperEnding::kLetGo);
  ASSERT_TRUE(helper.WaitUntilHolding());
  TestWindow mine(class_name);
  ASSERT_TRUE(mine.window().valid());
  EXPECT_EQ(WindowsOfClass(class_name), std::vector<WindowHandle>{mine.window()});
  EXPECT_EQ(WindowsOfClass(upper).size(), 1u);
  helper.End();
  // kLetGo ends the helper in a way that takes its window away before this check.
  EXPECT_FALSE(ListsClass(upper)) << "the helper destroyed its window";
}

TEST(TopLevelWindowAcrossProcessesTest, WindowGoesWithItsProcess) {
  const std::string class_name = UniqueClassName("QZTestOrphan");
  // With kDieHolding, the helper ends while its window is still up. The check below shows that the
  // window leaves the listing with its process.
  HelperProcess helper({"", class_name}, HelperEnding::kDieHolding);
  ASSERT_TRUE(helper.WaitUntilHolding());
  EXPECT_TRUE(ListsClass(class_name));
  helper.End();
  EXPECT_FALSE(ListsClass(class_name));
}

}  // namespace
}  // namespace qz::platform
