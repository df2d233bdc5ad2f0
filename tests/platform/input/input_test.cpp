/*
 * Checks input state frame by frame, then the conversion of SDL events and key names. Tests queue
 * events through the Simulate calls, and Frame steps the world, which is when the queue turns into
 * the state that the getters read. Down and up flags last for that one frame, while held state
 * stays until the release. Because of this, the order of Simulate, Frame and the checks matters: a
 * check made before Frame sees the previous state.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/input/input.h"
#include "platform/input/sdl_input.h"
#include "platform/scene/world.h"

namespace qelvar::platform::input {
namespace {

class InputTest : public ::testing::Test {
 protected:
  void Frame(float dt = 0.1f) { world.Step(dt); }
  // Declared before input, since members are built in this order and the reference is taken from a
  // finished world.
  scene::World world;
  Input& input = Input::Of(world);
};

TEST_F(InputTest, KeysAreDownForOneFrameAndHeldUntilReleased) {
  input.SimulateKeyDown(Key::Space);
  EXPECT_FALSE(input.GetKey(Key::Space)) << "events wait for the next frame";
  Frame();
  EXPECT_TRUE(input.GetKeyDown(Key::Space));
  EXPECT_TRUE(input.GetKey(Key::Space));
  EXPECT_TRUE(input.GetButtonDown("Jump"));
  input.SimulateKeyDown(Key::Space);  // a repeat while held
  Frame();
  EXPECT_FALSE(input.GetKeyDown(Key::Space));
  EXPECT_TRUE(input.GetButton("Jump"));
  input.SimulateKeyUp(Key::Space);
  Frame();
  EXPECT_TRUE(input.GetKeyUp(Key::Space));
  EXPECT_FALSE(input.GetKey(Key::Space));
  Frame();
  EXPECT_FALSE(input.GetKeyUp(Key::Space));

  // Press and release reach the same frame: both edges are reported although the key is already up
  // when the frame's state is read.
  input.SimulateKeyDown(Key::Return);
  input.SimulateKeyUp(Key::Return);
  Frame();
  EXPECT_TRUE(input.GetKeyDown(Key::Return) && input.GetKeyUp(Key::Return)) << "a tap inside one frame";
  EXPECT_FALSE(input.GetKey(Key::Return));
}

TEST_F(InputTest, StepsSeeTheFrameInputBeforeTheirUpdate) {
  struct Reader : scene::Component {
    bool sawDown = false;
    void Update(const scene::FrameTime&) override {
      sawDown = sawDown || Input::Of(World()).PrimaryPointerDown();
    }
  };
  auto& reader = world.CreateObject("r").AddComponent<Reader>();
  input.SimulatePointerDown({10, 20});
  Frame();
  EXPECT_TRUE(reader.sawDown);
  EXPECT_EQ(input.Frame(), world.FrameCount());
}

TEST_F(InputTest, PointerPositionMotionAndButtons) {
  input.SimulatePointerMove({100, 100});
  Frame();
  input.SimulatePointerMove({130, 80});
  // The press carries its own position and so counts as motion too: from 100 through 130 to 140
  // makes the 40 expected below. The mouse axes report a tenth of the pixels, with y turned over.
  input.SimulatePointerDown({140, 80}, 1);
  Frame();
  EXPECT_EQ(input.MousePosition(), (scene::Vec2{140, 80}));
  EXPECT_EQ(input.MouseDelta(), (scene::Vec2{40, -20}));
  EXPECT_FLOAT_EQ(input.GetAxis("Mouse X"), 4);
  EXPECT_FLOAT_EQ(input.GetAxis("Mouse Y"), 2) << "moving up the screen is positive";
  EXPECT_TRUE(input.GetMouseButtonDown(1));
  EXPECT_FALSE(input.GetMouseButtonDown(0));
  EXPECT_TRUE(input.GetButton("Fire2"));
  input.SimulateScroll(2);
  Frame();
  EXPECT_FLOAT_EQ(input.GetAxis("Mouse ScrollWheel"), 0.2f);
  EXPECT_FLOAT_EQ(input.GetAxis("Mouse X"), 0) << "no motion this frame";
}

TEST_F(InputTest, TouchesAreKeptByIdThroughTheirPhases) {
  input.SimulateTouch(InputEventType::TouchDown, 7, {10, 10});
  input.SimulateTouch(InputEventType::TouchDown, 3, {50, 50});
  Frame();
  ASSERT_EQ(input.TouchCount(), 2);
  EXPECT_EQ(input.GetTouch(0).id, 7) << "in the order they began";
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
  EXPECT_TRUE(input.PrimaryPointerDown());
  input.SimulateTouch(InputEventType::TouchMove, 3, {60, 45});
  Frame();
  ASSERT_NE(input.FindTouch(3), nullptr);
  EXPECT_EQ(input.FindTouch(3)->phase, TouchPhase::Moved);
  EXPECT_EQ(input.FindTouch(3)->deltaPosition, (scene::Vec2{10, -5}));
  EXPECT_EQ(input.FindTouch(7)->phase, TouchPhase::Stationary);
  // An ended touch stays readable for one frame with phase Ended; the next frame drops it, and
  // touch 3 moves up to index 0.
  input.SimulateTouch(InputEventType::TouchUp, 7, {12, 10});
  Frame();
  EXPECT_EQ(input.FindTouch(7)->phase, TouchPhase::Ended);
  EXPECT_TRUE(input.PrimaryPointerUp());
  Frame();
  EXPECT_EQ(input.TouchCount(), 1);
  EXPECT_EQ(input.FindTouch(7), nullptr);
  EXPECT_EQ(input.GetTouch(0).id, 3);
  EXPECT_EQ(input.GetTouch(5).id, 0) << "out of range reads a default touch";
}

TEST_F(InputTest, KeyAxesSmoothTowardTheirKeysAndTurnAroundAtOnce) {
  input.SimulateKeyDown(Key::Right);
  Frame();
  EXPECT_FLOAT_EQ(input.GetAxisRaw("Horizontal"), 1);
  EXPECT_NEAR(input.GetAxis("Horizontal"), 0.3f, 1e-5);
  // Each 0.1 s frame adds 0.3, so five more would reach 1.8; the axis stops at 1.
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 1);
  // Both events land in one frame. The axis drops from 1 to 0 before it moves 0.3 the other way;
  // plain smoothing would give 0.7.
  input.SimulateKeyUp(Key::Right);
  input.SimulateKeyDown(Key::A);
  Frame();
  EXPECT_NEAR(input.GetAxis("Horizontal"), -0.3f, 1e-5) << "reversing starts from the middle";
  input.SimulateKeyUp(Key::A);
  Frame();
  EXPECT_NEAR(input.GetAxis("Horizontal"), 0, 1e-5);
  EXPECT_FLOAT_EQ(input.GetAxis("No Such Axis"), 0);
  EXPECT_FALSE(input.GetButton("No Such Button"));
}

TEST(KeyNames, RoundTrip) {
  for (KeyCode key : {Key::Space, Key::Left, Key::Escape, Key::Letter('Q'), Key::F1})
    EXPECT_EQ(KeyFromName(KeyName(key)), key) << KeyName(key);
  EXPECT_EQ(KeyFromName("W"), Key::W);
  EXPECT_EQ(KeyFromName("no such key"), Key::None);
  EXPECT_EQ(KeyFromName(""), Key::None);
}

TEST(SdlEvents, BecomeOurs) {
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_LEFT;
  auto k = TranslateSdlEvent(key, {800, 600});
  ASSERT_TRUE(k);
  EXPECT_EQ(k->type, InputEventType::KeyDown);
  EXPECT_EQ(k->key, Key::Left);

  SDL_Event finger{};
  finger.type = SDL_FINGERMOTION;
  finger.tfinger.fingerId = 4;
  // SDL gives finger positions as fractions of the window, so 0.5 of 800 and 0.25 of 600 become
  // pixel 400, 150.
  finger.tfinger.x = 0.5f;
  finger.tfinger.y = 0.25f;
  auto f = TranslateSdlEvent(finger, {800, 600});
  ASSERT_TRUE(f);
  EXPECT_EQ(f->type, InputEventType::TouchMove);
  EXPECT_EQ(f->touchId, 4);
  EXPECT_EQ(f->position, (scene::Vec2{400, 150}));

  // SDL also sends mouse events made from touches, marked with this id. Translating them would
  // report one tap twice, as a touch and as a click.
  SDL_Event touchAsMouse{};
  touchAsMouse.type = SDL_MOUSEBUTTONDOWN;
  touchAsMouse.button.which = SDL_TOUCH_MOUSEID;
  EXPECT_FALSE(TranslateSdlEvent(touchAsMouse, {800, 600})) << "a touch is not also a click";

  SDL_Event window{};
  window.type = SDL_WINDOWEVENT;
  EXPECT_FALSE(TranslateSdlEvent(window, {800, 600}));
}

}  // namespace
}  // namespace qelvar::platform::input
