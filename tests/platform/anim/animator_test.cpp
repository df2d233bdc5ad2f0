/*
 * Drives an Animator through a world, frame by frame, and checks states, clip times and raised
 * events. The fixture reads one controller from JSON, attaches it to an object and records event
 * names; tests set parameters, and the transitions react when the world steps. A frame that takes
 * a transition enters the new state at time 0, and clip time counts from the frame after it. The
 * last test reads a faulty controller without a world and checks the reported errors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/world.h"

namespace qelvar::platform::anim {
namespace {

// The shape a battle character's controller has.
constexpr const char* kCharacter = R"({
  "parameters": [
    {"name": "IsDead", "type": "Bool"}, {"name": "Speed", "type": "Float"},
    {"name": "ActionState", "type": "Int"}, {"name": "DoAction", "type": "Bool"},
    {"name": "Hurt", "type": "Trigger"}
  ],
  "clips": [
    {"name": "Idle", "length": 1, "loop": true, "motion": "idle", "events": [{"time": 0.5, "name": "Breath"}]},
    {"name": "Walk", "length": 0.5, "loop": true, "motion": "walk"},
    {"name": "Hurt", "length": 0.25, "motion": "hit_flash"},
    {"name": "Dead", "length": 0.5, "motion": "fade"},
    {"name": "Slash", "length": 0.8, "events": [{"time": 0.4, "name": "Hit"}]}
  ],
  "states": [
    {"name": "Idle"}, {"name": "Walk"}, {"name": "Hurt"}, {"name": "Dead"},
    {"name": "Action", "clip": "_Action"}, {"name": "Skill1", "clip": "Slash"}
  ],
  "defaultState": "Idle",
  "transitions": [
    {"from": "*", "to": "Dead", "conditions": [{"parameter": "IsDead", "mode": "If"}]},
    {"from": "Idle", "to": "Hurt", "conditions": [{"parameter": "Hurt", "mode": "If"}]},
    {"from": "Idle", "to": "Walk", "conditions": [{"parameter": "Speed", "mode": "Greater", "threshold": 0.1}]},
    {"from": "Walk", "to": "Idle", "conditions": [{"parameter": "Speed", "mode": "Less", "threshold": 0.1}]},
    {"from": "Idle", "to": "Action", "conditions": [{"parameter": "DoAction", "mode": "If"}]},
    {"from": "Idle", "to": "Skill1", "conditions": [{"parameter": "ActionState", "mode": "Equals", "threshold": 1}]},
    {"from": "Hurt", "to": "Idle", "hasExitTime": true, "exitTime": 1},
    {"from": "Action", "to": "Idle", "hasExitTime": true, "exitTime": 1},
    {"from": "Skill1", "to": "Idle", "hasExitTime": true, "exitTime": 1,
     "conditions": [{"parameter": "ActionState", "mode": "NotEqual", "threshold": 1}]}
  ]
})";

class AnimatorTest : public ::testing::Test {
 protected:
  // The handler captures this fixture and appends to `events`, so a test sees the names in the
  // order they were raised.
  void SetUp() override {
    scene::JsonDocument doc(kCharacter, "character.json");
    auto root = doc.Root();
    auto controller = AnimatorController::Read(root);
    ASSERT_TRUE(doc.Errors().empty()) << doc.Errors().front();
    auto& object = world.CreateObject("hero");
    animator = &object.AddComponent<Animator>();
    animator->SetController(controller);
    animator->AddEventHandler([this](const AnimationEvent& e) { events.push_back(e.name); });
  }
  // The default step is 0.05 s, so 20 frames make one second. A test has to step at least once
  // after setting a parameter before it can expect a new state.
  void Run(int frames, float dt = 0.05f) {
    for (int i = 0; i < frames; ++i) world.Step(dt);
  }
  // Declared before `world` so that it is destroyed after it: the animator's handler writes here
  // for as long as the world lives.
  std::vector<std::string> events;
  scene::World world;
  Animator* animator = nullptr;
};

TEST_F(AnimatorTest, ParametersDriveTheTransitions) {
  EXPECT_EQ(animator->CurrentState(), "Idle");
  animator->SetFloat("Speed", 1);
  Run(1);
  EXPECT_EQ(animator->CurrentState(), "Walk");
  animator->SetFloat("Speed", 0);
  Run(1);
  EXPECT_EQ(animator->CurrentState(), "Idle");

  animator->SetTrigger("Hurt");
  Run(1);
  EXPECT_EQ(animator->CurrentState(), "Hurt");
  EXPECT_FALSE(animator->GetBool("Hurt")) << "a trigger is used up by its transition";
  Run(6);  // 0.25 s clip, then back by exit time
  EXPECT_EQ(animator->CurrentState(), "Idle");

  animator->SetInteger("ActionState", 1);
  Run(1);
  EXPECT_EQ(animator->CurrentState(), "Skill1");
  // 20 frames are 1 s, more than the 0.8 s of the Slash clip. The exit time is reached, but
  // ActionState is still 1 and its NotEqual condition holds the state.
  Run(20);
  EXPECT_EQ(animator->CurrentState(), "Skill1") << "the exit waits for its condition too";
  animator->SetInteger("ActionState", 0);
  Run(1);
  EXPECT_EQ(animator->CurrentState(), "Idle");

  animator->SetBool("IsDead", true);
  Run(1);
  EXPECT_EQ(animator->CurrentState(), "Dead") << "any-state transitions interrupt";
  // 10 frames are the 0.5 s of the Dead clip. IsDead stays true, so the any-state transition still
  // matches; if it could enter Dead from Dead, the clip would restart and not reach its end.
  Run(10);
  EXPECT_EQ(animator->CurrentState(), "Dead") << "no self transition from any state";
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 1) << "a clip that does not loop stops at its end";
}

TEST_F(AnimatorTest, TheOverrideSlotPlaysAnActionClipWithItsEvents) {
  AnimationClip lunge;
  lunge.name = "Lunge";
  lunge.length = 0.5f;
  lunge.motion = "lunge";
  AnimationEvent hit;
  hit.time = 0.18f;
  hit.name = "Hit";
  lunge.events = {hit};
  // The state "Action" names the clip "_Action", which the controller's clip list does not have.
  // The override fills that slot at run time, so one state can play a different clip for each
  // action.
  animator->SetOverrideClip("_Action", lunge);
  EXPECT_FLOAT_EQ(animator->ClipLength("_Action"), 0.5f);

  animator->SetBool("DoAction", true);
  Run(1);
  ASSERT_EQ(animator->CurrentState(), "Action");
  ASSERT_NE(animator->CurrentClip(), nullptr);
  EXPECT_EQ(animator->CurrentClip()->motion, "lunge");
  // A Bool is not used up by its transition as a trigger is. Left true, it would send the animator
  // from Idle back into Action after the clip.
  animator->SetBool("DoAction", false);
  Run(3);  // 0.15 s into the clip
  EXPECT_TRUE(events.empty());
  // The fourth frame moves the clip from 0.15 s to 0.20 s and so passes the event at 0.18 s. An
  // event fires when a step crosses its time; it need not fall on a frame.
  Run(1);
  EXPECT_EQ(events, (std::vector<std::string>{"Hit"}));
  // Goes past the end of the 0.5 s clip, so the exit time returns the animator to Idle.
  Run(10);
  EXPECT_EQ(animator->CurrentState(), "Idle");
  EXPECT_EQ(events, (std::vector<std::string>{"Hit"})) << "each event once";
}

TEST_F(AnimatorTest, LoopingClipsRaiseTheirEventsOnEveryLoop) {
  Run(44);  // 2.2 s of a 1 s loop with an event at 0.5
  // The events fall at 0.5 s and 1.5 s; the next would be at 2.5 s.
  EXPECT_EQ(events, (std::vector<std::string>{"Breath", "Breath"}));
  events.clear();
  animator->Advance(10);  // one long step still counts each loop
  // The step goes from 2.2 s to 12.2 s and crosses 2.5, 3.5 and so on up to 11.5, which makes ten.
  // An animator that raised an event once per step would give one.
  EXPECT_EQ(events.size(), 10u);
}

TEST_F(AnimatorTest, FollowsScaledTime) {
  animator->SetFloat("Speed", 1);
  world.SetTimeScale(0);
  Run(10);
  EXPECT_FLOAT_EQ(animator->StateTime(), 0) << "paused: not even the walk starts moving";
  world.SetTimeScale(2);
  Run(1);
  EXPECT_EQ(animator->CurrentState(), "Walk");
  Run(1);
  // One frame of 0.05 s at scale 2 is 0.1 s. Had Walk been entered during the pause, both frames
  // would count and this would read 0.2.
  EXPECT_FLOAT_EQ(animator->StateTime(), 0.1f);
}

TEST_F(AnimatorTest, UnknownParametersWarnAndChangeNothing) {
  core::LogCapture capture({.silenceStderr = true});
  animator->SetBool("Nope", true);
  // IsDead exists, but as a Bool. Parameters are matched by name and type together; setting it
  // here would send the character to Dead, and the check for Idle would fail.
  animator->SetTrigger("IsDead");  // wrong type
  Run(1);
  EXPECT_EQ(animator->CurrentState(), "Idle");
  EXPECT_TRUE(capture.Contains(core::LogLevel::Warning, "no Bool parameter 'Nope'"));
  EXPECT_TRUE(capture.Contains(core::LogLevel::Warning, "no Trigger parameter 'IsDead'"));
}

TEST(AnimatorControllerRead, FaultsNameTheirPlace) {
  // The first transition gives its condition no mode, and that is accepted: its one fault is the
  // unknown state. The second uses "If", which does not fit a Float parameter.
  scene::JsonDocument doc(R"({
    "parameters": [{"name": "Go", "type": "Trigger"}, {"name": "Speed", "type": "Float"}],
    "states": [{"name": "A"}],
    "transitions": [
      {"from": "A", "to": "B", "conditions": [{"parameter": "Go"}]},
      {"from": "A", "to": "A", "conditions": [{"parameter": "Speed", "mode": "If"}]},
      {"from": "A", "to": "A", "conditions": [{"parameter": "Gone", "mode": "If"}]},
      {"from": "A", "to": "A"}
    ]
  })", "bad.json");
  auto root = doc.Root();
  auto controller = AnimatorController::Read(root);
  std::vector<std::string> expected = {
      "bad.json /transitions/0/to: no state 'B'",
      "bad.json /transitions/1/conditions/0/mode: does not fit the parameter's type",
      "bad.json /transitions/2/conditions/0/parameter: no parameter 'Gone'",
      "bad.json /transitions/3: a transition needs a condition or an exit time",
  };
  // The whole list is compared, so it also shows that leaving out clips and a default state is no
  // fault.
  EXPECT_EQ(doc.Errors(), expected);
  // A controller is returned in spite of the errors, so callers must look at doc.Errors() to learn
  // that something was dropped.
  EXPECT_TRUE(controller->transitions.empty()) << "faulty transitions are left out";
}

}  // namespace
}  // namespace qelvar::platform::anim
