/*
 * Checks how the folder for user data is chosen from an explicit override, XDG_DATA_HOME and HOME,
 * and that the chosen folder is created. The environment is pointed into a temporary folder for
 * each case, so the real home is not touched.
 */
#include "platform/core/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "scoped_env.h"
#include "support/temp_folder.h"
#include "support/case_name.h"

namespace qelvar::platform::core {
namespace {

namespace fs = std::filesystem;

struct DataDirCase {
  const char* what;
  std::optional<std::string> xdg;  // "{tmp}" stands for the test's folder
  // Relative to the temporary folder; the "qelvar" at its end is added by the rule, not by the
  // environment.
  const char* expectedUnderTmp;
};

class UserDataDirRule : public ::testing::TestWithParam<DataDirCase> {};

TEST_P(UserDataDirRule, PicksAndCreatesTheFolder) {
  const auto& c = GetParam();
  support::TempFolder tmp;
  std::optional<std::string> xdg = c.xdg;
  // Skips the five characters of "{tmp}": "{tmp}/xdg/data" becomes the folder's path followed by
  // "/xdg/data".
  if (xdg && xdg->starts_with("{tmp}")) xdg = tmp.path().string() + xdg->substr(5);
  // Nothing has created this home, so the fallback has to make the whole chain below it.
  testing::ScopedEnv home("HOME", (tmp / "home").string());
  testing::ScopedEnv data("XDG_DATA_HOME", xdg);

  const fs::path dir = UserDataDir();
  EXPECT_EQ(dir, tmp / c.expectedUnderTmp) << c.what;
  EXPECT_TRUE(fs::is_directory(dir)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Environment, UserDataDirRule,
    ::testing::Values(
        DataDirCase{"XDG_DATA_HOME absolute", std::string("{tmp}/xdg/data"), "xdg/data/qelvar"},
        DataDirCase{"XDG_DATA_HOME unset", std::nullopt, "home/.local/share/qelvar"},
        DataDirCase{"XDG_DATA_HOME empty", std::string(""), "home/.local/share/qelvar"},
        DataDirCase{"XDG_DATA_HOME relative is ignored", std::string("relative/data"),
                    "home/.local/share/qelvar"}), ::qelvar::support::CaseName<DataDirCase>);

TEST(UserDataDir, OverrideWinsAndIsCreated) {
  support::TempFolder tmp;
  testing::ScopedEnv data("XDG_DATA_HOME", (tmp / "xdg").string());
  const fs::path wanted = tmp / "a" / "b" / "c";
  // The override is taken as it stands, with no "qelvar" appended.
  EXPECT_EQ(UserDataDir(wanted), wanted);
  EXPECT_TRUE(fs::is_directory(wanted));
  // The losing candidate must not be created as a side effect.
  EXPECT_FALSE(fs::exists(tmp / "xdg"));
  EXPECT_EQ(UserDataDir(wanted), wanted) << "an existing folder is fine";
}

TEST(UserDataDir, DesktopIsNotMobile) { EXPECT_FALSE(IsMobilePlatform()); }

}  // namespace
}  // namespace qelvar::platform::core
