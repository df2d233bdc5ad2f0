// qelvar --headless end to end on a fresh data folder: three stages through the
// SQLite back end, then a second session that goes on from the saved state.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/headless_session.h"
#include "platform/core/log.h"
#include "support/temp_folder.h"

namespace qelvar::app {
namespace {

namespace fs = std::filesystem;

TEST(Headless, PlaysThreeStagesAndGoesOnFromTheSavedState) {
  const support::TempFolder folder("headless");
  const fs::path dir = folder / "data";  // made by the first run
  platform::core::LogCapture quiet({.silenceStderr = true});
  HeadlessOptions o;
  o.contentDir = QELVAR_CONTENT_DIR;
  o.dataDir = dir;
  o.stages = 3;
  o.seed = 1;
  o.deviceId = "headless-test";
  std::ostringstream out, err;
  ASSERT_EQ(RunHeadless(o, out, err), 0) << err.str();
  const std::string first = out.str();
  EXPECT_NE(first.find("Stage 1-1"), std::string::npos) << first;
  EXPECT_NE(first.find("won"), std::string::npos) << first;
  EXPECT_NE(first.find("new unlocks: 1-2"), std::string::npos) << first;
  EXPECT_TRUE(fs::exists(dir / "qelvarDb.sqlite3"));

  std::ostringstream again, err2;
  o.stages = 1;
  ASSERT_EQ(RunHeadless(o, again, err2), 0) << err2.str();
  EXPECT_EQ(again.str().find("Stage 1-1"), std::string::npos) << "the first stage was won before:\n"
                                                              << again.str();
  EXPECT_NE(again.str().find("2 open stage(s)"), std::string::npos) << again.str();

  std::ostringstream shots, err3;
  o.screenshotEvery = 200;
  o.screenshotDir = dir / "shots";
  ASSERT_EQ(RunHeadless(o, shots, err3), 0) << err3.str();
  EXPECT_FALSE(fs::is_empty(dir / "shots"));
}

}  // namespace
}  // namespace qelvar::app
