/*
 * Pins down what one World::Step does and in which order, along with time scaling, activation,
 * destruction and transforms. Many tests use a Recorder, which writes each hook it receives into a
 * journal of strings that is compared as a whole, so an extra, missing or swapped call fails.
 * Others count fixed steps or watch handles. The journal is cleared between phases, so a
 * comparison covers only the steps since the last clear. Changes such as destruction are queued,
 * and tests therefore step the world before looking for their effect.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/scene/world.h"
#include "support/case_name.h"

namespace qelvar::platform::scene {
namespace {

// Writes every step it gets into a shared journal.
struct Recorder : Component {
  std::vector<std::string>* journal = nullptr;
  std::string tag;
  // The journal has to arrive through the constructor, because AddComponent already runs Awake and
  // OnEnable before it returns and both of them log.
  Recorder(std::vector<std::string>* j, std::string t) : journal(j), tag(std::move(t)) {}
  void Log(const std::string& what) { journal->push_back(tag + what); }
  void Awake() override { Log("awake"); }
  void Start() override { Log("start"); }
  void Update(const FrameTime&) override { Log("update"); }
  void FixedUpdate(float) override { Log("fixed"); }
  void LateUpdate(const FrameTime&) override { Log("late"); }
  void OnEnable() override { Log("enable"); }
  void OnDisable() override { Log("disable"); }
  void OnDestroy() override { Log("destroy"); }
};

// Waits before it logs, so starting it writes nothing. The journal is held by reference in the
// suspended routine and must live as long as that does.
Routine Ticker(std::vector<std::string>& journal) {
  for (;;) {
    co_await NextFrame();
    journal.push_back("routine");
  }
}

TEST(FrameLoop, RunsTheStepsInOrder) {
  std::vector<std::string> journal;  // outlives the world, which logs into it as it goes
  World world;
  auto& object = world.CreateObject("probe");
  object.AddComponent<Recorder>(&journal, "");
  world.StartRoutine(object, Ticker(journal));
  world.SetDrawCallback([&](World&) { journal.push_back("draw"); });
  EXPECT_EQ(journal, (std::vector<std::string>{"awake", "enable"}));

  journal.clear();
  world.Step(0.05f);  // two fixed steps of 0.02, 0.01 carried over
  EXPECT_EQ(journal, (std::vector<std::string>{"start", "update", "fixed", "fixed", "routine", "late", "draw"}));

  journal.clear();
  world.Step(0.03f);  // 0.04 due: two more
  EXPECT_EQ(journal, (std::vector<std::string>{"update", "fixed", "fixed", "routine", "late", "draw"}));

  journal.clear();
  world.Destroy(object);
  EXPECT_TRUE(journal.empty()) << "destroy waits for the end of the frame";
  // Nothing is carried over from the last step, and 0.01 is less than one fixed step of 0.02, so
  // no "fixed" appears. The object still gets its whole last frame before it is disabled and
  // destroyed.
  world.Step(0.01f);
  EXPECT_EQ(journal, (std::vector<std::string>{"update", "routine", "late", "draw", "disable", "destroy"}));
  // The endless routine belonged to the object and ends with it.
  EXPECT_EQ(world.RunningRoutineCount(), 0u);
}

// A wait for the end of the frame that begins at the end of a frame lasts until the next one: "end
// 1", then "end 2". The NextFrame wait resumes in the routine step of frame 3, before drawing, so
// the wait after it still catches the end of that same frame.
Routine AtFrameEnds(std::vector<std::string>& journal, World& world) {
  co_await WaitForEndOfFrame();
  journal.push_back("end " + std::to_string(world.Time().frame));
  co_await WaitForEndOfFrame();
  journal.push_back("end " + std::to_string(world.Time().frame));
  co_await NextFrame();
  journal.push_back("next");
  co_await WaitForEndOfFrame();
  journal.push_back("end " + std::to_string(world.Time().frame));
}

TEST(FrameLoop, EndOfFrameWaitsComeAfterDrawingAndEachTakesAFrame) {
  std::vector<std::string> journal;  // outlives the world, which logs into it as it goes
  // A fixed step length of 0 switches fixed updates off, which keeps them out of the journal.
  World world({.fixedDeltaTime = 0});
  auto& object = world.CreateObject("probe");
  object.AddComponent<Recorder>(&journal, "");
  world.SetDrawCallback([&](World&) { journal.push_back("draw"); });
  world.StartRoutine(object, AtFrameEnds(journal, world));  // between frames: the end of the first
  // Drops the "awake" and "enable" written while setting up.
  journal.clear();
  world.Step(0.01f);
  world.Step(0.01f);
  world.Step(0.01f);
  EXPECT_EQ(journal, (std::vector<std::string>{"start", "update", "late", "draw", "end 1",  //
                                               "update", "late", "draw", "end 2",           //
                                               "update", "next", "late", "draw", "end 3"}));
}

// Expected totals after ten steps of 0.1 seconds. At scale 1 that is 1 second, and 1 / 0.02 gives
// 50 fixed steps; at scale 2 it is 2 seconds and 100 steps.
struct ScaleCase {
  const char* what;
  float scale;
  double time;
  int fixedSteps;
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.what; }

class TimeScale : public ::testing::TestWithParam<ScaleCase> {};

struct FixedCounter : Component {
  int steps = 0;
  void FixedUpdate(float) override { ++steps; }
};

TEST_P(TimeScale, ScalesTimeAndFixedStepsButNotRealTime) {
  const auto& c = GetParam();
  World world;
  auto& counter = world.CreateObject("c").AddComponent<FixedCounter>();
  world.SetTimeScale(c.scale);
  for (int i = 0; i < 10; ++i) world.Step(0.1f);
  EXPECT_NEAR(world.Time().time, c.time, 1e-5) << c.what;
  EXPECT_NEAR(world.Time().unscaledTime, 1.0, 1e-5) << c.what;
  EXPECT_FLOAT_EQ(world.Time().deltaTime, 0.1f * c.scale) << c.what;
  EXPECT_FLOAT_EQ(world.Time().unscaledDeltaTime, 0.1f) << c.what;
  EXPECT_EQ(counter.steps, c.fixedSteps) << c.what;
  // Frames are counted even while the scale is 0.
  EXPECT_EQ(world.Time().frame, 10);
}
INSTANTIATE_TEST_SUITE_P(
    Scales, TimeScale,
    ::testing::Values(ScaleCase{.what = "paused", .scale = 0, .time = 0, .fixedSteps = 0},
                      ScaleCase{.what = "normal", .scale = 1, .time = 1, .fixedSteps = 50},
                      ScaleCase{.what = "double speed: more steps, same length",
                                .scale = 2,
                                .time = 2,
                                .fixedSteps = 100}), ::qelvar::support::CaseName<ScaleCase>);

TEST(FrameLoop, RefusesBrokenTimesAndAStepInsideAStep) {
  core::LogCapture capture({.silenceStderr = true});
  World world;
  struct Nested : Component {
    // Asks for a whole second from inside a frame. If it were carried out, the time checked below
    // would be far above 0.1.
    void Update(const FrameTime&) override { World().Step(1); }
  };
  world.CreateObject("n").AddComponent<Nested>();
  world.Step(0.1f);
  world.Step(std::nanf(""));
  world.Step(-1);
  // The NaN and the negative step still count as frames but add no time, so three frames pass and
  // the clock stays at 0.1. The refused inner steps count for nothing.
  EXPECT_EQ(world.Time().frame, 3);
  EXPECT_NEAR(world.Time().time, 0.1, 1e-6);
  EXPECT_TRUE(capture.Contains(core::LogLevel::Error, "inside a frame"));
}

TEST(FrameLoop, ALongStallRunsAtMostTheCappedFixedSteps) {
  World world({.maxFixedStepsPerFrame = 10});
  auto& counter = world.CreateObject("c").AddComponent<FixedCounter>();
  // Five seconds would call for 250 fixed steps of 0.02, and the limit allows 10.
  world.Step(5);
  EXPECT_EQ(counter.steps, 10) << "the rest of the stall is dropped";
  // Exactly one fixed step is due. Had the other 240 been kept, this frame would run up to its
  // limit again and reach 20.
  world.Step(0.02f);
  EXPECT_EQ(counter.steps, 11) << "and does not come back later";
}

TEST(FrameLoop, RefusesABrokenTimeScale) {
  World world;
  world.SetTimeScale(2);
  // A negative or NaN scale is ignored and the last good value stays.
  world.SetTimeScale(-1);
  world.SetTimeScale(std::nanf(""));
  EXPECT_EQ(world.TimeScale(), 2);
}

TEST(FrameLoop, ActiveFlagsGateStepsAndCallEnableHooks) {
  std::vector<std::string> journal;  // outlives the world, which logs into it as it goes
  World world;
  auto& parent = world.CreateObject("parent");
  auto& child = world.CreateObject("child", &parent);
  auto& rec = child.AddComponent<Recorder>(&journal, "");
  // Gets "start" out of the way, so that the journals below hold only what activation causes.
  world.Step(0.01f);
  journal.clear();

  parent.SetActive(false);
  EXPECT_FALSE(child.ActiveInHierarchy());
  // The child's own flag is untouched; it is inactive only through its parent.
  EXPECT_TRUE(child.ActiveSelf());
  world.Step(0.01f);
  EXPECT_EQ(journal, (std::vector<std::string>{"disable"}));

  journal.clear();
  parent.SetActive(true);
  rec.enabled = false;  // written directly: noticed in the next step
  world.Step(0.01f);
  // The parent's activation enables the recorder at once. The cleared flag is noticed before the
  // update step, so no "update" comes between, and there is no second "start".
  EXPECT_EQ(journal, (std::vector<std::string>{"enable", "disable"}));
}

TEST(FrameLoop, ComponentsMadeDuringAFrameStartInTheNext) {
  std::vector<std::string> journal;  // outlives the world, which logs into it as it goes
  World world;
  struct Spawner : Component {
    std::vector<std::string>* journal;
    explicit Spawner(std::vector<std::string>* j) : journal(j) {}
    void Update(const FrameTime&) override {
      // Without this check the second step would spawn another recorder and its lines would mix
      // with those of the first.
      if (done) return;
      done = true;
      World().CreateObject("late").AddComponent<Recorder>(journal, "new:");
    }
    bool done = false;
  };
  world.CreateObject("s").AddComponent<Spawner>(&journal);
  world.Step(0.01f);
  // Creation runs Awake and OnEnable immediately, even inside a frame, but the new component gets
  // neither Start nor any step of the frame it was made in.
  EXPECT_EQ(journal, (std::vector<std::string>{"new:awake", "new:enable"}));
  journal.clear();
  world.Step(0.01f);
  // The two steps of 0.01 add up to one fixed step, hence the single "new:fixed".
  EXPECT_EQ(journal, (std::vector<std::string>{"new:start", "new:update", "new:fixed", "new:late"}));
}

TEST(Destroy, HandlesDieAtTheEndOfTheFrameWithTheWholeSubtree) {
  World world;
  auto& root = world.CreateObject("root");
  auto& child = world.CreateObject("child", &root);
  auto& comp = child.AddComponent<FixedCounter>();
  ObjectHandle rootHandle = root.Handle(), childHandle = child.Handle();
  ComponentHandle<FixedCounter> compHandle = HandleOf(comp);

  world.Destroy(child);
  world.Destroy(root);  // both queued: the child must not be freed twice
  EXPECT_TRUE(childHandle.IsAlive());
  // The mark is set at once, although the object stays usable until the frame ends. After the step
  // only the handles may be used, because the references dangle.
  EXPECT_TRUE(root.IsDestroying());
  world.Step(0.01f);
  EXPECT_FALSE(rootHandle.IsAlive());
  EXPECT_FALSE(childHandle.IsAlive());
  EXPECT_EQ(childHandle.Get(), nullptr);
  EXPECT_EQ(compHandle.Get(), nullptr);
  EXPECT_TRUE(world.RootObjects().empty());
}

TEST(Destroy, AComponentAloneAndAfterADelay) {
  World world;
  auto& object = world.CreateObject("o");
  auto& comp = object.AddComponent<FixedCounter>();
  auto handle = HandleOf(comp);
  world.Destroy(comp);
  world.Step(0.01f);
  EXPECT_FALSE(handle.IsAlive());
  // Destroying a component leaves its object alive.
  EXPECT_EQ(object.GetComponent<FixedCounter>(), nullptr);

  // The delay counts from here: four steps reach 0.4 and the object lives, the fifth reaches 0.5
  // and it goes.
  world.Destroy(object, 0.5f);
  for (int i = 0; i < 4; ++i) world.Step(0.1f);
  EXPECT_TRUE(object.Handle().IsAlive());
  // Taken before the last step, since the object reference is dead afterwards.
  ObjectHandle h = object.Handle();
  world.Step(0.1f);
  EXPECT_FALSE(h.IsAlive());
}

TEST(Destroy, OnDestroyMayDestroyOthers) {
  World world;
  struct Chain : Component {
    ObjectHandle next;
    void OnDestroy() override {
      // Queues another object while the queue is being worked off. One step must be enough for
      // both, so the end of the frame also handles what was added meanwhile.
      if (auto* n = next.Get()) World().Destroy(*n);
    }
  };
  auto& a = world.CreateObject("a");
  auto& b = world.CreateObject("b");
  a.AddComponent<Chain>().next = b.Handle();
  auto hb = b.Handle();
  world.Destroy(a);
  world.Step(0.01f);
  EXPECT_FALSE(hb.IsAlive());
}

TEST(Hierarchy, TransformsComposeThroughParents) {
  World world;
  auto& parent = world.CreateObject("p");
  parent.Local().position = {10, 0, 0};
  parent.Local().rotationY = 90;
  parent.Local().scale = {2, 2, 2};
  auto& child = world.CreateObject("c", &parent);
  child.Local().position = {0, 1, 1};  // ahead of the parent, which faces +x
  // Scale, then rotation, then position: (0, 1, 1) doubles to (0, 2, 2), the turn by 90 degrees
  // takes +z to +x and gives (2, 2, 0), and adding the parent's position gives (12, 2, 0).
  Vec3 w = child.WorldPosition();
  EXPECT_NEAR(w.x, 12, 1e-5);
  EXPECT_NEAR(w.y, 2, 1e-5);
  EXPECT_NEAR(w.z, 0, 1e-5);
  // The same way backwards: the offset from the parent is (0, 0, -4), turning back gives (4, 0,
  // 0), and halving gives a local x of 2.
  child.SetWorldPosition({10, 0, -4});
  EXPECT_NEAR(child.Local().position.x, 2, 1e-5);
  EXPECT_NEAR(child.Local().position.z, 0, 1e-5);

  EXPECT_EQ(parent.Find("c"), &child);
  EXPECT_EQ(world.Find("p/c"), &child);
  EXPECT_EQ(world.Find("p/x"), nullptr);
  EXPECT_FALSE(parent.SetParent(&child)) << "a cycle is refused";
  EXPECT_TRUE(child.SetParent(nullptr));
  EXPECT_EQ(world.RootObjects().size(), 2u);

  child.Local() = {{1, 2, 3}, 10, {1, 1, 1}};
  // The second argument keeps the world transform, so the local one has to be worked out anew:
  // under a parent of scale 2, a child of world size 1 needs a local scale of 0.5.
  ASSERT_TRUE(child.SetParent(&parent, true));
  Vec3 kept = child.WorldPosition();
  EXPECT_NEAR(kept.x, 1, 1e-4);
  EXPECT_NEAR(kept.y, 2, 1e-4);
  EXPECT_NEAR(kept.z, 3, 1e-4);
  EXPECT_NEAR(child.WorldRotationY(), 10, 1e-4);
  EXPECT_NEAR(child.WorldScale().x, 1, 1e-4) << "stays where and as large as it was";
}

}  // namespace
}  // namespace qelvar::platform::scene
