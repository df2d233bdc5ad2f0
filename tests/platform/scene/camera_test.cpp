/*
 * Checks the camera's arithmetic on bare CameraView values, without a world or a renderer. Points
 * are projected to the screen, and screen points are turned into rays and projected back. The
 * expected centre of (640, 360) rests on the view's default viewport, which the round trip
 * replaces with its own. Angles are in degrees, and a positive pitch looks down.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "platform/scene/camera.h"
#include "support/case_name.h"

namespace qelvar::platform::scene {
namespace {

void ExpectNear(Vec3 a, Vec3 b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(CameraView, ProjectsTheLookedAtPointToTheCentre) {
  CameraView view;
  view.position = {0, 10, -10};
  view.LookAt({3, 0, 4});
  Vec3 s = view.WorldToScreen({3, 0, 4});
  EXPECT_NEAR(s.x, 640, 1e-2);
  EXPECT_NEAR(s.y, 360, 1e-2);
  EXPECT_GT(s.z, 0);
  // The view direction is (3, -10, 14) and this point lies at (0, 0, -10) from the camera. Their
  // dot product is -140, so the depth must be negative.
  EXPECT_LT(view.WorldToScreen({0, 10, -20}).z, 0) << "behind the camera";
}

TEST(CameraView, UpAndRightOnScreenAsExpected) {
  CameraView view;  // at the origin, looking along +z
  Vec3 right = view.WorldToScreen({1, 0, 5});
  Vec3 up = view.WorldToScreen({0, 1, 5});
  EXPECT_GT(right.x, 640);
  EXPECT_LT(up.y, 360) << "screen y grows downward";
}

// The pitch of 90 is a case of its own because the view direction is then parallel to the world's
// up axis, which leaves a cross product of the two without a direction.
struct RayCase {
  const char* what;
  bool orthographic;
  float pitch;
};
void PrintTo(const RayCase& c, std::ostream* os) { *os << c.what; }

class RoundTrip : public ::testing::TestWithParam<RayCase> {};

TEST_P(RoundTrip, ARayThroughAScreenPointProjectsBackOntoIt) {
  const auto& c = GetParam();
  CameraView view;
  view.position = {2, 8, -6};
  view.yaw = 30;
  view.pitch = c.pitch;
  view.orthographic = c.orthographic;
  view.viewport = {0, 0, 800, 600};
  for (Vec2 p : {Vec2{0, 0}, Vec2{400, 300}, Vec2{799, 120}, Vec2{13, 590}}) {
    Ray ray = view.ScreenPointToRay(p);
    EXPECT_NEAR(ray.direction.Length(), 1, 1e-5) << c.what;
    // The direction has length 1, so this is a point 7 units along the ray. The distance must not
    // matter: every point on the ray belongs to the same screen position.
    Vec3 back = view.WorldToScreen(ray.At(7));
    EXPECT_NEAR(back.x, p.x, 1e-2) << c.what;
    EXPECT_NEAR(back.y, p.y, 1e-2) << c.what;
  }
}
INSTANTIATE_TEST_SUITE_P(Kinds, RoundTrip,
                         ::testing::Values(RayCase{"perspective", false, 40}, RayCase{"orthographic", true, 40},
                                           RayCase{"straight down", false, 90}), ::qelvar::support::CaseName<RayCase>);

TEST(CameraView, LookAtStraightDownKeepsTheYaw) {
  CameraView view;
  view.yaw = 45;
  view.position = {0, 10, 0};
  view.LookAt({0, 0, 0});
  // The target is straight below, so the horizontal offset is zero and gives no heading. The yaw
  // of 45 set beforehand has to survive.
  EXPECT_FLOAT_EQ(view.yaw, 45);
  EXPECT_NEAR(view.pitch, 90, 1e-4);
  ExpectNear(view.Forward(), {0, -1, 0});
}

}  // namespace
}  // namespace qelvar::platform::scene
