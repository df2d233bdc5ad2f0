/*
 * Loads the engine's real content instead of test data, to catch scenes and templates that no
 * longer match the code. Components are created from type names in the files, so the suite
 * registers the component families once before its first test, and each test then gets a fresh
 * world. One test loads everything and turns every captured log line into a failure; the other
 * plays the sandbox scene for a second.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/render/render_components.h"
#include "platform/scene/camera.h"
#include "platform/scene/world.h"
#include "util/following_camera.h"
#include "util/icon_capture_controller.h"
#include "util/input_mobile_controls.h"
#include "util/input_setting_manager.h"

namespace qelvar::platform::scene {
namespace {

namespace fs = std::filesystem;

class ContentScenes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    physics::RegisterPhysicsComponents();
    anim::RegisterAnimComponents();
    render::RegisterRenderComponents();
    util::RegisterInputHelperComponents();
    util::RegisterFollowingCameraComponents();
    util::RegisterIconCaptureComponents();
  }
  World world{{.contentDir = QELVAR_CONTENT_DIR}};
};

TEST_F(ContentScenes, EveryEngineSceneAndTemplateLoadsWithoutAFault) {
  // Must exist before the first load, since the lines it collects are the actual verdict: a load
  // can succeed and still log faults.
  core::LogCapture capture({.silenceStderr = true});
  fs::path scenes = fs::path(QELVAR_CONTENT_DIR) / "scenes";
  int count = 0;
  for (const auto& entry : fs::directory_iterator(scenes)) {
    // The iterator does not descend, so the prefabs folder shows up here as one entry without the
    // extension and is skipped.
    if (entry.path().extension() != ".json") continue;
    EXPECT_TRUE(world.LoadScene(entry.path().stem().string())) << entry.path();
    ++count;
  }
  for (const auto& entry : fs::directory_iterator(scenes / "prefabs")) {
    if (entry.path().extension() != ".json") continue;
    EXPECT_NE(world.Instantiate(entry.path().stem().string()), nullptr) << entry.path();
  }
  // Without this, a folder with no scenes in it would let the test pass having loaded nothing.
  EXPECT_GT(count, 0);
  for (const auto& line : capture.Lines())
    ADD_FAILURE() << (line.level == core::LogLevel::Error ? "error: " : "note: ") << line.text;
}

TEST_F(ContentScenes, TheSandboxRuns) {
  ASSERT_TRUE(world.LoadScene("sandbox"));
  SceneObject* hero = world.Find("Hero");
  ASSERT_NE(hero, nullptr);
  auto* animator = hero->GetComponent<anim::Animator>();
  ASSERT_NE(animator, nullptr);
  EXPECT_EQ(animator->CurrentState(), "Idle");
  animator->SetFloat("Speed", 1);
  // Thirty steps of 1/30 make one second, time for the animator to change state and for the camera
  // to settle.
  for (int i = 0; i < 30; ++i) world.Step(1.0f / 30);
  EXPECT_EQ(animator->CurrentState(), "Walk");

  // The follow camera has settled behind the hero, which a tap at the screen centre finds.
  Camera* camera = Camera::Main(world);
  ASSERT_NE(camera, nullptr);
  auto hit = physics::PhysicsWorld::Of(world).Pick(camera->View(), {640, 360});
  ASSERT_TRUE(hit);
  // Compares addresses, so the collider that was hit must sit on the hero object itself and not on
  // a child.
  EXPECT_EQ(&hit->collider->Object(), hero);
  EXPECT_NE(util::InputSettingManager::Singleton, nullptr);
}

}  // namespace
}  // namespace qelvar::platform::scene
