/*
 * Checks where InputManager takes its answers from: simulated buttons and axes on mobile or when
 * the desktop flag is set, the platform's own input otherwise, and a key mapping once an
 * InputSettingManager exists. Simulated presses are stamped with the frame of the current world,
 * so the tests step that world to move a button from pressed to held to released. The last two
 * tests build their own worlds to look at how settings are loaded and what remains when a world
 * ends.
 */
#include <gtest/gtest.h>

#include "platform/input/input.h"
#include "platform/scene/world.h"
#include "util/input_manager.h"
#include "util/input_setting_manager.h"

namespace qelvar::util {
namespace {

using platform::input::Input;
namespace Key = platform::input::Key;

// The manager is static: every test starts it afresh on its own world.
class InputManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InputManager::simulateInputs.clear();
    InputManager::simulateAxis.clear();
    InputManager::useMobileInputOnNonMobile = false;
    // The manager is static, so it has to be pointed at this test's world before frames are
    // counted or input is read.
    InputManager::UseWorld(world);
  }
  // Steps until the frame counter reaches the given frame; it cannot go back, so a frame already
  // passed changes nothing.
  void StepTo(int frame) {
    while (world.FrameCount() < frame) world.Step(0.02f);
  }
  platform::scene::World world;
  Input& input = Input::Of(world);
};

TEST_F(InputManagerTest, ASimulatedPressReadsAsDownInTheFollowingFrameOnly) {
  input.isMobilePlatform = true;
  StepTo(10);
  InputManager::SetButtonDown("Jump");  // written in frame 10
  EXPECT_FALSE(InputManager::GetButtonDown("Jump"));
  EXPECT_TRUE(InputManager::GetButton("Jump"));
  StepTo(11);
  EXPECT_TRUE(InputManager::GetButtonDown("Jump"));
  StepTo(12);
  EXPECT_FALSE(InputManager::GetButtonDown("Jump"));
  EXPECT_TRUE(InputManager::GetButton("Jump")) << "held until released";

  // This second press comes in frame 12, yet the stored frame stays 10, so a repeated press cannot
  // make the button read as newly down.
  InputManager::SetButtonDown("Jump");  // again without a release: nothing changes
  EXPECT_EQ(InputManager::simulateInputs["Jump"].lastPressedFrame, 10);
  InputManager::SetButtonUp("Jump");
  // The release was written in frame 12 and, like a press, is reported in the frame after it.
  StepTo(13);
  EXPECT_FALSE(InputManager::GetButton("Jump"));
  EXPECT_TRUE(InputManager::GetButtonUp("Jump"));
}

TEST_F(InputManagerTest, ButtonsAndAxesMadeOnDemandStartNeutral) {
  InputManager::useMobileInputOnNonMobile = true;
  EXPECT_FALSE(InputManager::GetButton("Fire1"));
  EXPECT_FLOAT_EQ(InputManager::GetAxis("Horizontal", false), 0);
  InputManager::SetButtonUp("Fire1");
  // A release without a press leaves the starting value. Being negative and not -1, it matches
  // neither frame 0 nor the frame before it, so a new button does not look just pressed.
  EXPECT_EQ(InputManager::simulateInputs["Fire1"].lastPressedFrame, -5);
  InputManager::SetAxisPositive("Horizontal");
  EXPECT_FLOAT_EQ(InputManager::GetAxis("Horizontal", true), 1);
  InputManager::SetAxisNegative("Horizontal");
  EXPECT_FLOAT_EQ(InputManager::GetAxis("Horizontal", false), -1);
  InputManager::SetAxis("Horizontal", 0.25f);
  EXPECT_FLOAT_EQ(InputManager::GetAxis("Horizontal", false), 0.25f);
  InputManager::SetAxisZero("Horizontal");
  EXPECT_FLOAT_EQ(InputManager::GetAxis("Horizontal", false), 0);
}

TEST_F(InputManagerTest, OnADesktopThePlatformAnswers) {
  // The simulated axis is set to +1 and the key pulls toward -1, so the sign of the result tells
  // which source answered.
  InputManager::SetAxisPositive("Horizontal");  // simulated values are not read here
  input.SimulateKeyDown(Key::Left);
  input.SimulatePointerMove({30, 40});
  world.Step(0.1f);
  EXPECT_FLOAT_EQ(InputManager::GetAxis("Horizontal", true), -1);
  // Without the raw flag only the sign is checked, since the value need not have reached -1 after
  // one step.
  EXPECT_LT(InputManager::GetAxis("Horizontal", false), 0);
  EXPECT_EQ(InputManager::MousePosition(), (platform::scene::Vec2{30, 40}));
  input.SimulateKeyDown(Key::Space);
  world.Step(0.1f);
  EXPECT_TRUE(InputManager::GetButtonDown("Jump"));
  EXPECT_FALSE(InputManager::HasInputSetting());
}

TEST_F(InputManagerTest, KeysMappedByNameReplaceThePlatformButtons) {
  auto& first = world.CreateObject("settings").AddComponent<InputSettingManager>();
  ASSERT_EQ(InputSettingManager::Singleton, &first);
  world.CreateObject("more settings").AddComponent<InputSettingManager>();
  EXPECT_EQ(InputSettingManager::Singleton, &first) << "the second one destroys itself";
  // Destruction is deferred, so the object can still be found in this frame and only carries the
  // destroying mark.
  ASSERT_NE(world.Find("more settings"), nullptr) << "destroyed at the end of the frame";
  EXPECT_TRUE(world.Find("more settings")->IsDestroying());

  first.Settings = {{"Attack", Key::Letter('j')}};
  EXPECT_TRUE(InputManager::HasInputSetting());
  EXPECT_EQ(InputManager::GetInputKeyCode("Attack"), Key::Letter('j'));
  EXPECT_EQ(InputManager::GetInputKeyCode("Jump"), Key::None);
  input.SimulateKeyDown(Key::Letter('j'));
  // Space triggers Jump on a desktop without a mapping, as the test above shows; pressing it here
  // proves that this default is no longer consulted.
  input.SimulateKeyDown(Key::Space);
  world.Step(0.1f);
  EXPECT_TRUE(InputManager::GetButtonDown("Attack"));
  EXPECT_FALSE(InputManager::GetButton("Jump")) << "only mapped keys count once a mapping exists";
  world.Destroy(first.Object());
  // The step carries out the deferred destruction, after which the singleton must be null rather
  // than point to a dead component.
  world.Step(0.1f);
  EXPECT_EQ(InputSettingManager::Singleton, nullptr);
}

TEST(InputSettingManagerAlone, ALaterEntryOfTheSameNameWins) {
  platform::scene::World world;
  auto& o = world.CreateObject("settings");
  auto manager = std::make_unique<InputSettingManager>();
  // The list is filled before the component is attached, because attaching turns it into the
  // lookup map Settings. Three entries become two, as the second Attack replaces the first.
  manager->settings = {{"Attack", Key::Letter('k')}, {"Attack", Key::Letter('j')}, {"Run", Key::LeftShift}};
  // Ownership moves to the object here and manager is left null, so the checks go through the
  // returned reference.
  auto& attached = static_cast<InputSettingManager&>(o.AttachComponent(std::move(manager), true));
  EXPECT_EQ(attached.Settings.at("Attack"), Key::Letter('j'));
  EXPECT_EQ(attached.Settings.size(), 2u);
  EXPECT_EQ(world.Find("settings"), &o);
}

TEST(InputManagerWorld, LetsGoOfAWorldThatEnds) {
  {
    // The inner block ends the world's lifetime while the static manager still refers to it; the
    // reads after it must give neutral values.
    platform::scene::World world;
    InputManager::UseWorld(world);
    EXPECT_EQ(InputManager::CurrentWorld(), &world);
  }
  EXPECT_EQ(InputManager::CurrentWorld(), nullptr);
  EXPECT_FALSE(InputManager::GetButton("Jump"));
  EXPECT_EQ(InputManager::MousePosition(), (platform::scene::Vec2{}));
}

}  // namespace
}  // namespace qelvar::util
