/*
 * Drives the on-screen joystick, swipe area and button and reads back what they leave in
 * InputManager. The drag tests feed touches or pointer moves to the Input of the fixture's world,
 * step the world so that the new state becomes current, and call the control's pointer handlers
 * directly. A drag reaches the axes on the step after the move, while a release zeroes them at
 * once.
 */
#include <gtest/gtest.h>

#include "platform/input/input.h"
#include "platform/scene/world.h"
#include "util/input_manager.h"
#include "util/input_mobile_controls.h"

namespace qelvar::util {
namespace {

using platform::input::Input;
using platform::input::InputEventType;
using platform::scene::SceneObject;
using platform::scene::Vec2;
using platform::widgets::PointerEvent;

PointerEvent At(Vec2 p) { return PointerEvent{p, p, {}, 0}; }

Vec2 ScreenXY(const SceneObject& o) { return {o.Local().position.x, o.Local().position.y}; }

class ControlsTest : public ::testing::Test {
 protected:
  // The simulated maps and the desktop flag are static and outlive a test, so they are reset to
  // keep one test's axes and buttons out of the next. With isMobilePlatform set, reads go to the
  // simulated values.
  void SetUp() override {
    InputManager::simulateInputs.clear();
    InputManager::simulateAxis.clear();
    InputManager::useMobileInputOnNonMobile = false;
    input.isMobilePlatform = true;
  }
  float Axis(const char* name) { return InputManager::GetAxis(name, false); }
  // The range and both handles must be set before the step, because that step runs Start, which
  // records the rest positions a release goes back to. The base rests 10 right of and 10 below the
  // stick.
  MobileMovementJoystick& MakeJoystick(int range) {
    auto& stick = world.CreateObject("stick");
    stick.Local().position = {200, 500, 0};
    auto& base = world.CreateObject("base");
    base.Local().position = {210, 510, 0};
    auto& joystick = world.CreateObject("joystick").AddComponent<MobileMovementJoystick>();
    joystick.movementRange = range;
    joystick.movementController = stick.Handle();
    joystick.movementBackground = base.Handle();
    world.Step(0.02f);  // Start: rest positions
    return joystick;
  }
  platform::scene::World world;
  // Must stay below world: members are initialised in declaration order, and this reference is
  // obtained from it.
  Input& input = Input::Of(world);
};

TEST_F(ControlsTest, AJoystickDraggedPastItsRangeWritesOneAndReturnsOnRelease) {
  auto& joystick = MakeJoystick(150);
  SceneObject& stick = *world.Find("stick");
  SceneObject& base = *world.Find("base");
  input.SimulateTouch(InputEventType::TouchDown, 9, {300, 400});
  // Makes the touch current before the press handler runs, so that the joystick can take over its
  // id, 9, which the event built by At does not carry.
  world.Step(0.02f);
  joystick.OnPointerDown(At({300, 400}));
  EXPECT_EQ(joystick.touchId, 9);
  EXPECT_EQ(ScreenXY(base), (Vec2{310, 410})) << "the base keeps its offset from the stick";

  // A drag of 300 is twice the range, so the axis stops at 1 and the stick at 300 + 150 = 450.
  input.SimulateTouch(InputEventType::TouchMove, 9, {600, 400});
  world.Step(0.02f);
  EXPECT_FLOAT_EQ(Axis("Horizontal"), 1);
  EXPECT_FLOAT_EQ(Axis("Vertical"), 0);
  EXPECT_EQ(ScreenXY(stick), (Vec2{450, 400})) << "150 right of the drag start";

  // Screen y grows downward, so the sign is flipped: (400 - 325) / 150 = 0.5.
  input.SimulateTouch(InputEventType::TouchMove, 9, {300, 325});
  world.Step(0.02f);
  EXPECT_FLOAT_EQ(Axis("Horizontal"), 0);
  EXPECT_FLOAT_EQ(Axis("Vertical"), 0.5f) << "dragging up the screen is positive";

  joystick.OnPointerUp(At({300, 325}));
  EXPECT_FALSE(joystick.isDragging);
  EXPECT_EQ(joystick.touchId, -1);
  // No step comes between the release and this read, so OnPointerUp itself has to clear the axis.
  EXPECT_FLOAT_EQ(Axis("Vertical"), 0);
  EXPECT_EQ(ScreenXY(stick), (Vec2{200, 500}));
  EXPECT_EQ(ScreenXY(base), (Vec2{210, 510}));
}

TEST_F(ControlsTest, AJoystickWritesOnlyItsAxesAndARangeOfZeroWritesZero) {
  auto& joystick = MakeJoystick(0);
  joystick.useAxisY = false;
  // A value that the joystick would not produce, so any write to the unused axis would show.
  InputManager::SetAxis("Vertical", 0.7f);
  input.SimulateTouch(InputEventType::TouchDown, 1, {300, 400});
  world.Step(0.02f);
  joystick.OnPointerDown(At({300, 400}));
  // Moves 50 right and 100 up, so both axes would change if the zero range or useAxisY were
  // ignored.
  input.SimulateTouch(InputEventType::TouchMove, 1, {350, 300});
  world.Step(0.02f);
  EXPECT_FLOAT_EQ(Axis("Horizontal"), 0);
  EXPECT_FLOAT_EQ(Axis("Vertical"), 0.7f) << "an unused axis is left alone";
  joystick.OnPointerDown(At({10, 10}));
  EXPECT_EQ(joystick.startDragPosition, (Vec2{300, 400})) << "a second press does not restart the drag";
}

TEST_F(ControlsTest, ASwipeWritesTheDirectionOfTheLastFrame) {
  input.isMobilePlatform = false;
  InputManager::useMobileInputOnNonMobile = true;  // the desktop reads the simulated axes too
  auto& swipe = world.CreateObject("swipe").AddComponent<MobileSwipeArea>();
  input.SimulatePointerMove({100, 100});
  world.Step(0.02f);
  swipe.OnPointerDown(At({100, 100}));
  // The move (3, -4) has length 5, which gives 3 / 5 = 0.6 and, with y flipped, 4 / 5 = 0.8.
  input.SimulatePointerMove({103, 96});  // 3 right, 4 up
  world.Step(0.02f);
  EXPECT_FLOAT_EQ(Axis("Horizontal"), 0.6f);
  EXPECT_FLOAT_EQ(Axis("Vertical"), 0.8f);
  world.Step(0.02f);
  EXPECT_FLOAT_EQ(Axis("Horizontal"), 0) << "no motion, no direction";
  input.SimulatePointerMove({300, 96});
  world.Step(0.02f);
  EXPECT_FLOAT_EQ(Axis("Horizontal"), 1) << "speed does not count";
  swipe.OnPointerUp(At({300, 96}));
  EXPECT_FLOAT_EQ(Axis("Horizontal"), 0);
  EXPECT_FALSE(swipe.isDragging);
}

TEST_F(ControlsTest, AButtonHoldsItsNamedButton) {
  auto& button = world.CreateObject("button").AddComponent<MobileInputButton>();
  button.keyName = "Fire1";
  button.OnPointerDown(At({5, 5}));
  // A simulated press reads as down in the frame after it was written, hence the step; the release
  // below needs one for the same reason.
  world.Step(0.02f);
  EXPECT_TRUE(InputManager::GetButtonDown("Fire1"));
  EXPECT_TRUE(InputManager::GetButton("Fire1"));
  button.OnPointerUp(At({5, 5}));
  world.Step(0.02f);
  EXPECT_TRUE(InputManager::GetButtonUp("Fire1"));
  EXPECT_FALSE(InputManager::GetButton("Fire1"));
}

}  // namespace
}  // namespace qelvar::util
