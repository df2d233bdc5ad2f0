/*
 * Steps a small world and checks where a following camera ends up, and how simulated input axes
 * turn and zoom it. The camera aims at a focus, the target's position plus an offset, and sits
 * behind it at the zoom distance; damping times the frame time, held to 1, is the share of the way
 * moved in a step. Most tests use one fixture with the focus at (4, 1, 6), while the last lets the
 * controls component create the follower itself. The input settings are static and shared between
 * tests, so they are reset around use.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "platform/input/input.h"
#include "platform/scene/camera.h"
#include "platform/scene/world.h"
#include "util/following_camera.h"
#include "util/input_manager.h"
#include "support/case_name.h"

namespace qelvar::util {
namespace {

using platform::scene::Camera;
using platform::scene::Vec3;

void ExpectNear(Vec3 a, Vec3 b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// The member order matters: the objects are created in the world by their initialisers, and the
// two components on the camera object after that.
class FollowCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InputManager::simulateAxis.clear();
    InputManager::useMobileInputOnNonMobile = false;
    target.Local().position = {4, 0, 6};
    follow.target = target.Handle();
    follow.targetOffset = {0, 1, 0};
  }
  platform::scene::World world;
  platform::scene::SceneObject& target = world.CreateObject("target");
  platform::scene::SceneObject& cameraObject = world.CreateObject("camera");
  Camera& camera = cameraObject.AddComponent<Camera>();
  FollowCamera& follow = cameraObject.AddComponent<FollowCamera>();
};

TEST_F(FollowCameraTest, SitsBehindTheTargetAndLooksAtIt) {
  follow.xRotation = 30;
  follow.yRotation = 90;
  follow.zoomDistance = 10;
  // 1000 * 0.02 is 20, held to 1, so a single step covers the whole way.
  follow.damping = 1000;  // clamped: lands at once
  world.Step(0.02f);
  Vec3 focus{4, 1, 6};
  // Behind means against the viewing direction. Looking 30 degrees down, the direction has a y of
  // -0.5, so ten units back raises the camera by 5.
  Vec3 wanted = focus - platform::scene::ForwardFromAngles(30, 90) * 10;
  ExpectNear(cameraObject.WorldPosition(), wanted);
  EXPECT_NEAR(cameraObject.WorldPosition().y, 1 + 5, 1e-3) << "sin 30 of 10 above the focus";
  auto view = camera.View();
  Vec3 onScreen = view.WorldToScreen(focus);
  // 640 and 360 are the middle of a 1280 x 720 view, so the focus is drawn in the centre of the
  // screen.
  EXPECT_NEAR(onScreen.x, 640, 0.05);
  EXPECT_NEAR(onScreen.y, 360, 0.05);
}

TEST_F(FollowCameraTest, DampingMovesPartOfTheWayEachStep) {
  follow.damping = 2;
  follow.zoomDistance = 10;
  cameraObject.Local().position = {4, 1, -14};  // 10 farther than wanted
  world.Step(0.02f);                            // factor 2 * 0.02 = 0.04
  // The wanted z is 6 - 10 = -4. Starting from -14, one step covers 0.04 of the 10 units and ends
  // at -13.6.
  EXPECT_NEAR(cameraObject.WorldPosition().z, -14 + 0.04f * 10, 1e-3);
}

TEST_F(FollowCameraTest, TakesTheTargetsYawWhenAsked) {
  follow.useTargetYRotation = true;
  follow.damping = 100;
  target.Local().rotationY = 180;
  follow.zoomDistance = 5;
  world.Step(0.02f);
  // Turned by 180 degrees the target faces -z, so behind it is +z: 6 + 5 = 11. Damping 100 * 0.02
  // is held to 1 and arrives in one step.
  ExpectNear(cameraObject.WorldPosition(), {4, 1, 11});
  ExpectNear(cameraObject.Forward(), {0, 0, -1});
}

struct AspectCase {
  const char* what;
  float width, height, min;
  float distance;
};
void PrintTo(const AspectCase& c, std::ostream* os) { *os << c.what; }

class AspectZoom : public FollowCameraTest, public ::testing::WithParamInterface<AspectCase> {};

TEST_P(AspectZoom, DistanceFromTheScreenShape) {
  const auto& c = GetParam();
  follow.zoomByAspectRatio = true;
  follow.zoomByAspectRatioWidth = c.width;
  follow.zoomByAspectRatioHeight = c.height;
  follow.zoomByAspectRatioMin = c.min;
  camera.viewport = {0, 0, 1024, 768};  // 4:3
  world.Step(0.02f);
  EXPECT_NEAR(follow.zoomDistance, c.distance, 1e-4) << c.what;
}
INSTANTIATE_TEST_SUITE_P(
    Cases, AspectZoom,
    ::testing::Values(
        AspectCase{.what = "16:9 reference on 4:3", .width = 16, .height = 9, .min = 0.2f, .distance = 5},
        AspectCase{.what = "the minimum holds", .width = 4, .height = 3, .min = 0.2f, .distance = 4},
        AspectCase{.what = "a reference of 0 leaves the distance",
                   .width = 0,
                   .height = 9,
                   .min = 0.2f,
                   .distance = 10}), ::qelvar::support::CaseName<AspectCase>);

TEST(FollowCameraControlsTest, OrbitAndZoomThroughTheAxesWithinLimits) {
  platform::scene::World world;
  InputManager::UseWorld(world);
  InputManager::useMobileInputOnNonMobile = true;
  auto& cameraObject = world.CreateObject("main");
  cameraObject.AddComponent<Camera>();
  auto& target = world.CreateObject("hero");
  auto& controlsObject = world.CreateObject("controls");
  // Built and filled in before it is attached, so the start angles and limits are already there
  // when the component begins its work.
  auto controls = std::make_unique<FollowCameraControls>();
  controls->target = target.Handle();
  controls->startXRotation = 20;
  controls->startYRotation = 45;
  controls->startZoomDistance = 8;
  controls->limitXRotation = true;
  controls->minXRotation = 10;
  controls->maxXRotation = 60;
  controls->limitZoomDistance = true;
  controls->minZoomDistance = 2;
  controls->maxZoomDistance = 9;
  auto& c = static_cast<FollowCameraControls&>(controlsObject.AttachComponent(std::move(controls), true));

  FollowCamera* follow = c.TargetFollowCamera();
  ASSERT_NE(follow, nullptr) << "added to the main camera";
  EXPECT_EQ(cameraObject.GetComponent<FollowCamera>(), follow);
  EXPECT_FLOAT_EQ(follow->xRotation, 20);
  EXPECT_FLOAT_EQ(follow->yRotation, 45);
  EXPECT_FLOAT_EQ(follow->zoomDistance, 8);

  InputManager::SetAxis("Mouse Y", 1);
  InputManager::SetAxis("Mouse X", 2);
  InputManager::SetAxis("Mouse ScrollWheel", 1);
  world.Step(0.02f);
  // One axis unit turns by 5 degrees: Mouse Y lowers the pitch from 20 to 15, and Mouse X at 2
  // raises the yaw from 45 to 55.
  EXPECT_FLOAT_EQ(follow->xRotation, 15);
  EXPECT_FLOAT_EQ(follow->yRotation, 55);
  EXPECT_FLOAT_EQ(follow->zoomDistance, 9) << "8 + 5, held to the maximum";
  EXPECT_EQ(follow->target.Get(), &target);
  EXPECT_FLOAT_EQ(follow->damping, 65);
  // The axes keep their values between steps, so the pitch moves another 5 degrees, from 15 to its
  // limit of 10.
  world.Step(0.02f);
  EXPECT_FLOAT_EQ(follow->xRotation, 10) << "held to the minimum";
  // Both settings are static and would otherwise carry over into tests that run later in the same
  // process.
  InputManager::useMobileInputOnNonMobile = false;
  InputManager::simulateAxis.clear();
}

}  // namespace
}  // namespace qelvar::util
