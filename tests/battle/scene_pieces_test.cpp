// The mover and the scrolling background on their own, in a bare world.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/temp_folder.h"
#include "battle/battle_components.h"
#include "battle/environment_manager.h"
#include "battle/targeting_rigidbody.h"
#include "platform/core/log.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace qelvar::battle::testing {
namespace {

namespace fs = std::filesystem;
using platform::scene::Vec3;

// Steps a bare world by hand to check a mover that walks to a point and a row of scenery that
// scrolls. The mover runs at 50 steps a second until IsMoving clears, with a cap of 1000 steps so
// that one that never arrives fails instead of hanging. The scenery tests write small prefab files
// to a temporary folder, open a world on it and read positions from the manager's objects list.
// What shapes the row is set before SpawnObjects; speed and pause may change afterwards.
TEST(Mover, StopsJustPastItsClosestApproach) {
  platform::scene::World world;
  auto& o = world.CreateObject("Runner");
  auto& mover = o.AddComponent<TargetingRigidbody>();
  mover.StartMove({0, 0, 0}, 3);
  EXPECT_FALSE(mover.IsMoving) << "already there: nothing to do";
  mover.StartMove({10, 0, 0}, 3);
  ASSERT_TRUE(mover.IsMoving);
  int steps = 0;
  while (mover.IsMoving && steps < 1000) {
    world.Step(1.0f / 50.0f);
    ++steps;
  }
  EXPECT_FALSE(mover.IsMoving);
  // One step covers 3 / 50 = 0.06 units, so the runner may stop that far from 10; the extra 0.001
  // allows for rounding.
  EXPECT_NEAR(o.WorldPosition().x, 10, 3.0f / 50.0f + 1e-3f) << "within one step of the target";
  // The 10 units take about 167 steps at this speed; the limit is 250.
  EXPECT_LT(steps, 10 / 3.0f * 50 * 1.5f);
}

class Background : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterBattleComponents();
    dir_ = folder_.path();
    fs::create_directories(dir_ / "scenes/prefabs/battle_assets/scenery");
    Piece("narrow", 5);
    Piece("wide", 100);
    world_ = std::make_unique<platform::scene::World>(platform::scene::WorldSettings{.contentDir = dir_});
  }
  // The world goes first, while the folder it was opened on still exists.
  void TearDown() override { world_.reset(); }
  void Piece(const std::string& name, float width) {
    std::ofstream(dir_ / "scenes/prefabs/battle_assets/scenery" / (name + ".json"))
        << R"({"name": ")" << name << R"(", "components": [{"type": "EnvironmentObject", "size": [)" << width
        << ", 4, 1]}]}";
  }
  EnvironmentManager& Manager(const std::string& piece) {
    auto& m = world_->CreateObject("Environment").AddComponent<EnvironmentManager>();
    // Centre and size, so the band runs from x = -10 to x = 10.
    m.recycleBounds = {{0, 2, 0}, {20, 4, 1}};
    m.spawningObjects = {"scenery/" + piece};
    m.SpawnObjects();
    return m;
  }
  support::TempFolder folder_{"background"};
  fs::path dir_;
  std::unique_ptr<platform::scene::World> world_;
};

TEST_F(Background, ARowCoversTheBandAndOnePieceMore) {
  EnvironmentManager& m = Manager("narrow");
  // From the left edge -10: pieces at -10, -5, 0, 5 cover the band; the one at 10 lies beyond it.
  ASSERT_EQ(m.objects.size(), 5u);
  EXPECT_FLOAT_EQ(m.objects.front()->Object().WorldPosition().x, -10);
  EXPECT_FLOAT_EQ(m.objects.back()->Object().WorldPosition().x, 10);
}

TEST_F(Background, OnePieceWiderThanTheBandIsTheWholeRow) {
  // A second piece would start at -10 + 100 = 90, far beyond the right edge at 10.
  EXPECT_EQ(Manager("wide").objects.size(), 1u);
}

TEST_F(Background, SlidesOnlyWhileNotPausedAndRecyclesTheFirstPiece) {
  EnvironmentManager& m = Manager("narrow");
  m.moveSpeed = 5;
  m.isPause = true;
  auto positions = [&] {
    std::vector<float> x;
    for (auto& piece : m.objects) x.push_back(piece->Object().WorldPosition().x);
    return x;
  };
  const std::vector<float> before = positions();
  // 3.5 units if it slid: less than a piece, so no recycling could hide the move.
  for (int i = 0; i < 7; ++i) world_->Step(0.1f);
  EXPECT_EQ(positions(), before) << "paused: nothing moves";
  m.isPause = false;
  // Kept by address, to show that the same piece returns at the back and not a new one.
  auto* first = m.objects.front().Get();
  for (int i = 0; i < 11; ++i) world_->Step(0.1f);  // 5.5 units: the first piece has left the band
  EXPECT_NE(m.objects.front().Get(), first);
  EXPECT_EQ(m.objects.back().Get(), first);
  // The former last piece is now second to last, and the recycled one sits one width, 5, to its
  // right.
  EXPECT_NEAR(first->Object().WorldPosition().x,
              m.objects[m.objects.size() - 2]->Object().WorldPosition().x + 5, 1e-3f);
}

TEST_F(Background, NoPiecesBuildsNothingAndSaysSo) {
  platform::core::LogCapture capture({.silenceStderr = true});
  auto& m = world_->CreateObject("Environment").AddComponent<EnvironmentManager>();
  m.SpawnObjects();
  EXPECT_TRUE(m.objects.empty());
  EXPECT_TRUE(capture.Contains(platform::core::LogLevel::Warning, "no pieces"));
  // An empty row has no first piece to recycle, so a step must get through without one.
  world_->Step(0.1f);
}

}  // namespace
}  // namespace qelvar::battle::testing
