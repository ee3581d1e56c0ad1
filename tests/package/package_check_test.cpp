// The package check: a package the updater applies as it stands is accepted with its
// values; every other one is refused with a problem that names the fault.
#include <gtest/gtest.h>

#include <algorithm>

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
