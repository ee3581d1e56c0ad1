// The package check: a package the updater applies as it stands is accepted with its
// values; every other one is refused with a problem that names the fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "package_check.h"
#include "package_fixtures.h"

namespace qz::test {
namespace {

namespace tool = qz::package_tool;

tool::PackageCheck Check(const PackageFixture& package) {
  return tool::CheckPackage(package.parameter_file, package.manifest, package.payload);
}

// Whether the fragments stand in this order in one text.
bool HoldsInOrder(const std::string& text, const std::vector<std::string>& fragments) {
  std::size_t at = 0;
  for (const std::string& fragment : fragments) {
    at = text.find(fragment, at);
    if (at == std::string::npos) return false;
    at += fragment.size();
  }
  return true;
}

TEST(PackageCheck, AcceptsAPackageTheUpdaterAppliesAndGivesItsValues) {
  const tool::PackageCheck check = Check(AcceptedPackage());
  EXPECT_TRUE(check.accepted()) << tool::ProblemList(check.problems);
  EXPECT_EQ(check.values.records, 2);
  EXPECT_EQ(check.values.build, 391);

  // The most records whose count the dialog's 16-bit total can hold.
  const tool::PackageCheck most = Check(WithRecords(AcceptedPackage(), 32766));
  EXPECT_TRUE(most.accepted()) << tool::ProblemList(most.problems);
  EXPECT_EQ(most.values.records, 32766);
}

// The two files of base-build sums beside the package: the builds it accepts (any number)
// and the one it leaves installed, which the build compiles into the updater.
TEST(PackageCheck, ReadsTheBuildsItAcceptsAndTheOneItLeaves) {
  struct Case {
    const char* name;
    std::optional<std::string_view> accepted;
    std::optional<std::string_view> updated;
    std::vector<std::uint32_t> accepted_sums;
    std::optional<std::uint32_t> updated_sum;
    std::string problem;  // empty: accepted
  };
  const Case cases[] = {
      {"neither", std::nullopt, std::nullopt, {}, std::nullopt, ""},
      {"both", "0xFBCFE935\r\n0x1\n", "0x0BADF00D\r\n", {0xFBCFE935, 0x1}, 0x0BADF00D, ""},
      {"the updated one alone", std::nullopt, "\n0xABCDEF12\n\n", {}, 0xABCDEF12, ""},
      {"an updated file without a sum", std::nullopt, "\n", {}, std::nullopt,
       "updated-build.txt names no base-build sum"},
      {"two updated sums", std::nullopt, "0x1\n0x2\n", {}, std::nullopt, "updated-build.txt line 2: a second sum"},
      {"an updated line that is no sum", std::nullopt, "391\n", {}, std::nullopt,
       "updated-build.txt line 1: \"391\" is no base-build sum"},
      {"an accepted sum named twice", "0x1\n0x01\n", std::nullopt, {0x1}, std::nullopt,
       "accepted-builds.txt line 2: 0x00000001 is named twice"},
  };
  const PackageFixture package = AcceptedPackage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const tool::PackageCheck check =
        tool::CheckPackage(package.parameter_file, package.manifest, package.payload, c.accepted, c.updated);
    EXPECT_EQ(check.accepted(), c.problem.empty()) << tool::ProblemList(check.problems);
    if (!c.problem.empty()) {
      EXPECT_TRUE(std::any_of(check.problems.begin(), check.problems.end(),
                              [&](const std::string& problem) { return problem.find(c.problem) != std::string::npos; }))
          << tool::ProblemList(check.problems);
      continue;
    }
    EXPECT_EQ(check.values.accepted_sums, c.accepted_sums);
    EXPECT_EQ(check.values.updated_sum, c.updated_sum);
  }
}

class RefusedPackageTest : public ::testing::TestWithParam<PackageFixture> {};

TEST_P(RefusedPackageTest, IsRefusedWithTheProblemNamed) {
  const tool::PackageCheck check = Check(GetParam());
  EXPECT_FALSE(check.accepted());
  EXPECT_TRUE(std::any_of(check.problems.begin(), check.problems.end(),
                          [](const std::string& problem) { return HoldsInOrder(problem, GetParam().problem); }))
      << tool::ProblemList(check.problems);
}

INSTANTIATE_TEST_SUITE_P(Packages, RefusedPackageTest, ::testing::ValuesIn(RefusedPackages()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qz::test
