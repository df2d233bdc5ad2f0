/*
 * Drives the physics through whole world steps and reads back object positions, contact callbacks
 * and ray queries. Mover builds an object with a body and a velocity, Post a box without a body,
 * and Run steps the shared world at 50 frames a second unless told otherwise. Journal, added to an
 * object, turns the callbacks it receives into text lines that a test can compare in order. The
 * query tests place posts and ask at once, without a step in between.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene/world.h"

namespace qelvar::platform::physics {
namespace {

using scene::SceneObject;
using scene::Vec3;

struct Journal : scene::Component, ContactListener {
  std::vector<std::string> events;
  void OnTriggerEnter(Collider& other) override { events.push_back("enter " + other.Object().Name()); }
  void OnTriggerStay(Collider& other) override {
    // Stay callbacks can repeat for as long as an overlap lasts, so a run of equal ones is kept as
    // one entry. Only the last entry is compared: after some other event the same stay is written
    // again.
    if (events.empty() || events.back() != "stay " + other.Object().Name())
      events.push_back("stay " + other.Object().Name());
  }
  void OnTriggerExit(Collider& other) override { events.push_back("exit " + other.Object().Name()); }
  void OnCollisionEnter(Collider& other) override { events.push_back("hit " + other.Object().Name()); }
};

class Physics : public ::testing::Test {
 protected:
  SceneObject& Mover(const char* name, Vec3 at, Vec3 velocity, bool trigger) {
    auto& o = world.CreateObject(name);
    o.Local().position = at;
    o.AddComponent<Rigidbody>().SetVelocity(velocity);
    auto& c = o.AddComponent<Collider>();
    c.radius = 0.5f;
    c.isTrigger = trigger;
    return o;
  }
  SceneObject& Post(const char* name, Vec3 at, bool trigger, float height = 2) {
    auto& o = world.CreateObject(name);
    o.Local().position = at;
    auto& c = o.AddComponent<Collider>();
    c.shape = ColliderShape::Box;
    c.size = {1, 1};
    // Lifts the box by half its height so that its base sits at the object's position: height 2 at
    // y 0 spans 0 to 2.
    c.center = {0, height / 2, 0};
    c.height = height;
    c.isTrigger = trigger;
    return o;
  }
  void Run(int frames, float dt = 0.02f) {
    for (int i = 0; i < frames; ++i) world.Step(dt);
  }
  scene::World world;
};

TEST_F(Physics, BodiesMoveTheirObjectsAndFollowHandMoves) {
  auto& mover = Mover("mover", {0, 0.5f, 0}, {2, 0, 1}, false);
  Run(50);  // one second
  EXPECT_NEAR(mover.Local().position.x, 2, 0.05);
  EXPECT_NEAR(mover.Local().position.z, 1, 0.05);
  EXPECT_FLOAT_EQ(mover.Local().position.y, 0.5f) << "height is the object's own";

  mover.GetComponent<Rigidbody>()->SetVelocity({});
  mover.Local().position = {-5, 0.5f, 0};
  auto& wall = Post("wall", {-5, 0, 3}, true);
  auto& journal = mover.AddComponent<Journal>();
  // At 3 units a second the mover reaches z 3 in this run. The wall's near face is at 2.5 and the
  // mover's radius is 0.5, so they touch near z 2, after about two thirds of a second.
  mover.GetComponent<Rigidbody>()->SetVelocity({0, 0, 3});
  Run(50);
  EXPECT_NEAR(mover.Local().position.x, -5, 1e-3) << "the body took the hand-set position";
  EXPECT_EQ(journal.events.front(), "enter wall");
  (void)wall;
}

// Box2D ends the program on a position or size it cannot hold (an infinity, or
// sums that overflow); scenes reach such numbers through scales that multiply.
TEST_F(Physics, WhatLiesTooFarStaysOutOfThePhysicsAndTheRestRuns) {
  core::LogCapture log({.silenceStderr = true});
  auto& huge = world.CreateObject("huge");
  // A local position of 1e30 under this scale is 1e60 in the world, which a float can only hold as
  // infinity. The wide post gets there by its size instead: 1e20 times 1e20 is above the float
  // limit of about 3.4e38.
  huge.Local().scale = {1e30f, 1e30f, 1e30f};
  auto& far = Mover("far body", {0, 0, 0}, {1, 0, 0}, false);
  far.SetParent(&huge);
  far.Local().position = {1e30f, 0, 1e30f};
  auto& post = Post("far post", {0, 0, 0}, false);
  post.SetParent(&huge);
  post.Local().position = {0, 0, 1e30f};
  auto& wide = Post("wide post", {4, 0, 0}, false);
  wide.GetComponent<Collider>()->size = {1e20f, 1e20f};
  wide.Local().scale = {1e20f, 1, 1e20f};
  auto& mover = Mover("mover", {0, 0, 0}, {2, 0, 0}, false);
  Run(50);
  EXPECT_NEAR(mover.Local().position.x, 2, 0.05) << "the rest of the world runs";
  for (const char* name : {"huge/far body", "huge/far post", "wide post"})
    EXPECT_TRUE(log.Contains(core::LogLevel::Warning, name)) << name;

  mover.Local().position = {std::numeric_limits<float>::infinity(), 0, 0};
  mover.GetComponent<Rigidbody>()->SetVelocity({std::numeric_limits<float>::quiet_NaN(), 0, 0});
  Run(5);
  // Positive infinity and NaN both fail this comparison, so neither may be left in the position.
  EXPECT_LT(mover.Local().position.x, 3) << "a hand move out of range is not followed";
}

TEST_F(Physics, TriggersReportEnterStayAndExitToBothSides) {
  auto& runner = Mover("runner", {-3, 0, 0}, {3, 0, 0}, false);
  auto& gate = Post("gate", {0, 0, 0}, true);
  auto& runnerLog = runner.AddComponent<Journal>();
  auto& gateLog = gate.AddComponent<Journal>();
  // Three seconds at speed 3 take the runner from x -3 to 6. It overlaps the gate between x -1 and
  // 1, half a box plus the radius on either side, so the whole passage fits in the run.
  Run(150);
  EXPECT_EQ(runnerLog.events, (std::vector<std::string>{"enter gate", "stay gate", "exit gate"}));
  EXPECT_EQ(gateLog.events, (std::vector<std::string>{"enter runner", "stay runner", "exit runner"}));
}

TEST_F(Physics, TwoMovingTriggersMeetAndADestroyedOneSaysNothing) {
  auto& a = Mover("a", {-2, 0, 0}, {2, 0, 0}, true);
  auto& b = Mover("b", {2, 0, 0}, {-2, 0, 0}, true);
  auto& aLog = a.AddComponent<Journal>();
  b.AddComponent<Journal>();
  // In 0.8 s each mover covers 1.6, leaving them 0.8 apart. That is less than the two radii
  // together, so they still overlap when b is destroyed.
  Run(40);
  ASSERT_FALSE(aLog.events.empty());
  EXPECT_EQ(aLog.events.front(), "enter b") << "triggers pass through each other and report";
  world.Destroy(b);
  Run(5);
  EXPECT_EQ(aLog.events.back(), "stay b") << "no exit from an object that is gone";
}

TEST_F(Physics, AContactCallbackMayHideOrDestroyWhatItMet) {
  struct Eater : scene::Component, ContactListener {
    int exits = 0;
    void OnTriggerEnter(Collider& other) override {
      if (other.Object().Name() == "hide") other.Object().SetActive(false);
      if (other.Object().Name() == "eat") World().Destroy(other.Object());
    }
    void OnTriggerExit(Collider&) override { ++exits; }
  };
  auto& eater = Mover("eater", {0, 0, 0}, {}, true);
  auto& e = eater.AddComponent<Eater>();
  auto& hidden = Post("hide", {0, 0, 0}, true);
  Post("eat", {0, 0, 0}, true);
  Run(3);
  EXPECT_FALSE(hidden.ActiveSelf());
  EXPECT_EQ(world.Find("eat"), nullptr);
  EXPECT_EQ(e.exits, 1) << "the hidden one left; the destroyed one is gone without a word";
  Run(3);
  EXPECT_EQ(e.exits, 1);
}

TEST_F(Physics, ChildCollidersRideWithTheirBody) {
  auto& carrier = world.CreateObject("carrier");
  carrier.AddComponent<Rigidbody>().SetVelocity({0, 0, 2});
  auto& arm = world.CreateObject("arm", &carrier);
  arm.Local().position = {1, 0, 0};
  auto& collider = arm.AddComponent<Collider>();
  collider.isTrigger = true;
  auto& gate = Post("gate", {1, 0, 4}, true);
  // The journal sits on the carrier, which has the body but no collider of its own; the contact
  // comes from the arm, one unit to the side, as it reaches the gate at z 4.
  auto& carrierLog = carrier.AddComponent<Journal>();
  gate.AddComponent<Journal>();
  Run(100);
  EXPECT_EQ(collider.AttachedRigidbody(), carrier.GetComponent<Rigidbody>());
  ASSERT_FALSE(carrierLog.events.empty()) << "the body's object hears its child's contacts";
  EXPECT_EQ(carrierLog.events.front(), "enter gate");
}

// Same content and frame times give the same run, to the bit: battles replay.
TEST(PhysicsReplay, TwoRunsAgreeExactly) {
  auto run = [] {
    scene::World world;
    std::vector<SceneObject*> movers;
    for (int i = 0; i < 12; ++i) {
      auto& o = world.CreateObject("m");
      // Twelve movers in a grid of four columns and three rows; i / 4 is an integer division,
      // giving rows at z 0, 1.5 and 3. With radius 0.4 and columns 1 apart, none overlap at the
      // start.
      o.Local().position = {static_cast<float>(i % 4), 0, static_cast<float>(i / 4) * 1.5f};
      o.AddComponent<Rigidbody>().SetVelocity({1.0f - static_cast<float>(i % 3), 0, 0.5f * static_cast<float>(i % 2)});
      o.AddComponent<Collider>().radius = 0.4f;
      movers.push_back(&o);
    }
    world.SetTimeScale(2);
    for (int f = 0; f < 120; ++f) world.Step(1.0f / 60);
    std::vector<Vec3> out;
    // Positions are copied out by value because the world, and the objects that movers points to,
    // end with this call.
    for (auto* m : movers) out.push_back(m->WorldPosition());
    return out;
  };
  auto first = run();
  auto second = run();
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << i;
}

TEST_F(Physics, PicksTheFirstColliderUnderAScreenPoint) {
  Post("near", {0, 0, 0}, true);
  Post("far", {0, 0, 3}, false);
  Post("low", {3, 0, 0}, false, 0.2f);
  scene::CameraView camera;
  camera.position = {0, 1, -10};
  camera.LookAt({0, 1, 0});
  auto& physics = PhysicsWorld::Of(world);

  auto hit = physics.Pick(camera, {640, 360});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider->Object().Name(), "near");
  // The camera is at z -10 and the near box's front face at -0.5, hence 9.5.
  EXPECT_NEAR(hit->distance, 9.5f, 1e-3);

  QueryOptions solidOnly;
  solidOnly.includeTriggers = false;
  hit = physics.Pick(camera, {640, 360}, solidOnly);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider->Object().Name(), "far");

  // The ray towards this point runs level at y 1, while the low post is only 0.2 high.
  Vec3 lowOnScreen = camera.WorldToScreen({3, 1, 0});
  EXPECT_FALSE(physics.Pick(camera, {lowOnScreen.x, lowOnScreen.y})) << "the ray passes above a low box";
  EXPECT_FALSE(physics.Pick(camera, {10, 10}));
}

TEST_F(Physics, PicksFromStraightAboveThroughTheTop) {
  Post("target", {2, 0, 2}, false);
  scene::CameraView camera;
  camera.position = {2, 20, 2};
  camera.pitch = 90;
  auto hit = PhysicsWorld::Of(world).Pick(camera, {640, 360});
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.y, 2, 1e-3) << "met at the top face";
  EXPECT_TRUE(PhysicsWorld::Of(world).OverlapPoint({2, 0, 2}).size() == 1);
}

TEST_F(Physics, InactiveCollidersAreNotHit) {
  auto& post = Post("post", {0, 0, 0}, false);
  scene::Ray ray{{0, 1, -5}, {0, 0, 1}};
  auto& physics = PhysicsWorld::Of(world);
  EXPECT_TRUE(physics.Raycast(ray));
  post.SetActive(false);
  EXPECT_FALSE(physics.Raycast(ray));
  post.SetActive(true);
  EXPECT_TRUE(physics.Raycast(ray));

  auto* collider = post.GetComponent<Collider>();
  collider->SetTrigger(true);
  QueryOptions solidOnly;
  solidOnly.includeTriggers = false;
  EXPECT_FALSE(physics.Raycast(ray, solidOnly));
  collider->size = {1, 1};
  collider->center = {4, 1, 0};  // moved off the ray
  // The fields were written directly; Refresh comes before the query so that it sees the box
  // around x 4, away from the ray at x 0.
  collider->Refresh();
  EXPECT_FALSE(physics.Raycast(ray));
}

}  // namespace
}  // namespace qelvar::platform::physics
