/*
 * Loads small screen files into a bare world, without a service or a player, and checks how the
 * events written in them are tied to actions. One test clicks at fixed points and watches which
 * objects become active, the other loads a file with mistakes and searches the captured log for
 * the place of each.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/scene/world.h"
#include "platform/widgets/toggle.h"
#include "platform/widgets/widget_components.h"
#include "platform/widgets/widget_system.h"
#include "ui/ui_base.h"
#include "ui/ui_components.h"

namespace qelvar::ui {
namespace {

class ScreenWiring : public ::testing::Test {
 protected:
  ScreenWiring() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    platform::widgets::RegisterWidgetComponents();
    RegisterUiComponents();
  }
  // The returned vector holds the objects the file created, and the world has to outlive them.
  std::vector<scene::SceneObject*> Load(const char* file) {
    return world.LoadObjects(std::filesystem::path(QELVAR_TEST_DATA_DIR) / "render" / "screens" / file);
  }
  scene::World world;
};

TEST_F(ScreenWiring, EventsCallTheActionsAFileNames) {
  platform::core::LogCapture capture({.silenceStderr = true});
  ASSERT_EQ(Load("wiring.json").size(), 1u);
  EXPECT_TRUE(capture.Lines().empty()) << capture.Lines().front().text;
  auto& system = platform::widgets::WidgetSystem::Of(world);
  for (const char* path : {"Root/Panel", "Root/Shown", "Root/Hint", "Root/Mark"})
    ASSERT_NE(world.Find(path), nullptr) << path;
  auto* panel = world.Find("Root/Panel")->GetComponent<UIBase>();
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->IsVisible());
  // Clicks are matched to widgets by position, so the layout has to be worked out before the first
  // one.
  system.Layout();
  // This one click sets off a chain: it shows the panel, whose own show event then activates
  // "Shown". "Hint" is inactive afterwards.
  system.Click({10, 10});
  EXPECT_TRUE(panel->IsVisible());
  EXPECT_TRUE(world.Find("Root/Shown")->ActiveSelf()) << "the panel's eventShow ran its action";
  EXPECT_FALSE(world.Find("Root/Hint")->ActiveSelf());
  system.Click({10, 60});
  EXPECT_TRUE(world.Find("Root/Mark")->ActiveSelf()) << "the toggle's value is the argument";
  // The second click turns the toggle off, and the mark follows, so the value passed on is the
  // current one and not a constant true.
  system.Click({10, 60});
  EXPECT_FALSE(world.Find("Root/Mark")->ActiveSelf());
}

TEST_F(ScreenWiring, FaultsAreNamedByFileAndPointer) {
  platform::core::LogCapture capture({.silenceStderr = true});
  Load("faulty.json");
  // The places are JSON pointers that count from 0: this one is the "call" field of the second
  // onClick entry. Several are expected from one load, so loading must go on after the first
  // mistake.
  EXPECT_TRUE(capture.Contains(platform::core::LogLevel::Error, "/objects/0/children/0/components/0/onClick/1/call"));
  EXPECT_TRUE(capture.Contains(platform::core::LogLevel::Error, "Explode"));
  EXPECT_TRUE(capture.Contains(platform::core::LogLevel::Error, "/objects/0/children/0/components/0/onClick/0/target"));
  EXPECT_TRUE(capture.Contains(platform::core::LogLevel::Error, "/objects/0/children/0/components/1/color"));
  EXPECT_TRUE(capture.Contains(platform::core::LogLevel::Error, "faulty.json"));
}

}  // namespace
}  // namespace qelvar::ui
