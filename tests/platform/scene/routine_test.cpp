/*
 * Tests the coroutines that a world runs for its objects: when waits end, how routines await each
 * other, and what happens when one is stopped, loses its owner or throws. StartRoutine runs a
 * routine up to its first wait at once, and each Step then resumes those whose wait is over. The
 * routines report through references to local variables of the test, which therefore have to
 * outlive them.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/scene/world.h"
#include "support/case_name.h"

namespace qelvar::platform::scene {
namespace {

// Records the frame in which the wait ended, so a test can tell a late end from a punctual one.
Routine WaitThenMark(float seconds, int& frameDone, World& world) {
  co_await WaitSeconds(seconds);
  frameDone = static_cast<int>(world.Time().frame);
}

struct WaitCase {
  const char* what;
  float scale;
  int frameDone;  // 0: never
};
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.what; }

class RoutineWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(RoutineWait, CountsScaledTime) {
  const auto& c = GetParam();
  World world;
  world.SetTimeScale(c.scale);
  int done = 0;
  world.StartRoutine(world.CreateObject("o"), WaitThenMark(1.0f, done, world));
  // Eight steps of 0.25 cover 2 real seconds. The wait of 1 second ends in frame 4 at scale 1, in
  // frame 2 at scale 2 where each step counts as 0.5, and not at all at scale 0, where the initial
  // 0 stays.
  for (int i = 0; i < 8; ++i) world.Step(0.25f);
  EXPECT_EQ(done, c.frameDone) << c.what;
}
INSTANTIATE_TEST_SUITE_P(Scales, RoutineWait,
                         ::testing::Values(WaitCase{"paused: never", 0, 0}, WaitCase{"normal: four frames", 1, 4},
                                           WaitCase{"double speed: two frames", 2, 2}), ::qelvar::support::CaseName<WaitCase>);

Routine RealWait(int& frameDone, World& world) {
  co_await WaitSecondsRealtime(0.5f);
  frameDone = static_cast<int>(world.Time().frame);
}

TEST(Routines, RealTimeWaitsIgnoreThePause) {
  World world;
  world.SetTimeScale(0);
  int done = 0;
  world.StartRoutine(world.CreateObject("o"), RealWait(done, world));
  for (int i = 0; i < 3; ++i) world.Step(0.25f);
  // Two steps of 0.25 make up the half second. The third step shows that the value is the frame of
  // the end and not simply the last frame.
  EXPECT_EQ(done, 2);
}

Routine Child(std::vector<std::string>& log) {
  log.push_back("child start");
  co_await NextFrame();
  log.push_back("child end");
}

Routine Parent(std::vector<std::string>& log) {
  log.push_back("parent start");
  co_await Child(log);
  log.push_back("parent after child");
  co_await Child(log);
  log.push_back("parent end");
}

TEST(Routines, AwaitingARoutineRunsItInside) {
  World world;
  std::vector<std::string> log;
  auto handle = world.StartRoutine(world.CreateObject("o"), Parent(log));
  EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child start"})) << "runs to its first wait at once";
  world.Step(0.1f);
  EXPECT_EQ(log.back(), "child start");
  // One step logs three more lines: the child ends, the parent goes on in the same frame and
  // starts its second child, which runs to its own wait.
  EXPECT_EQ(log.size(), 5u);
  world.Step(0.1f);
  EXPECT_EQ(log.back(), "parent end");
  EXPECT_FALSE(handle.IsRunning());
}

// Takes the handle by value, so the routine has its own copy for as long as it waits.
Routine Waiter(RoutineHandle other, bool& done) {
  co_await other;
  done = true;
}

TEST(Routines, AwaitingAStartedRoutineWaitsForItsEnd) {
  World world;
  auto& o = world.CreateObject("o");
  int unused = 0;
  auto slow = world.StartRoutine(o, WaitThenMark(0.3f, unused, world));
  bool done = false;
  world.StartRoutine(o, Waiter(slow, done));
  // The clock stands at 0.2 after this step and at 0.4 after the next, so the wait of 0.3 ends in
  // the second.
  world.Step(0.2f);
  EXPECT_FALSE(done);
  world.Step(0.2f);
  EXPECT_TRUE(done) << "the awaited routine ended earlier in the same routine step";

  bool stoppedDone = false;
  // A wait of 100 seconds cannot run out within this test, so only Stop can release the waiter.
  auto forever = world.StartRoutine(o, WaitThenMark(100, unused, world));
  world.StartRoutine(o, Waiter(forever, stoppedDone));
  forever.Stop();
  world.Step(0.1f);
  EXPECT_TRUE(stoppedDone) << "a stopped routine counts as ended";
}

// Sets its flag when it is destroyed, which makes the release of a coroutine's frame visible from
// outside.
struct Guard {
  bool* destroyed;
  ~Guard() { *destroyed = true; }
};

Routine Forever(bool& frameGone) {
  Guard guard{&frameGone};
  // The loop has no exit, so the guard can only be destroyed together with the suspended frame.
  for (;;) co_await NextFrame();
}

TEST(Routines, StopWithTheirOwnerAndFreeTheirFrames) {
  World world;
  auto& owner = world.CreateObject("owner");
  bool gone = false;
  auto handle = world.StartRoutine(owner, Forever(gone));
  world.Step(0.1f);
  EXPECT_TRUE(handle.IsRunning());
  world.Destroy(owner);
  world.Step(0.1f);
  EXPECT_FALSE(handle.IsRunning());
  EXPECT_TRUE(gone);
}

// The handle is taken by reference because it is still empty when the routine starts: StartRoutine
// has yet to return it. The first wait puts off its use until the test has assigned it.
Routine StopsItself(RoutineHandle& self, int& after) {
  co_await NextFrame();
  self.Stop();
  ++after;  // the frame is still running: it ends at its next wait
  co_await NextFrame();
  ++after;
}

TEST(Routines, ARoutineMayStopItself) {
  World world;
  RoutineHandle self;
  int after = 0;
  self = world.StartRoutine(world.CreateObject("o"), StopsItself(self, after));
  world.Step(0.1f);
  world.Step(0.1f);
  // The first step raises the count once, after Stop, and reaches the next wait. The second step
  // must not resume the routine, or the count would be 2.
  EXPECT_EQ(after, 1);
  EXPECT_FALSE(self.IsRunning());
}

Routine ThrowingChild() {
  co_await NextFrame();
  throw std::runtime_error("boom");
}

Routine ParentOfThrower(bool& parentResumed) {
  co_await ThrowingChild();
  parentResumed = true;
}

TEST(Routines, AnExceptionEndsTheWholeRoutineWithALogLine) {
  core::LogCapture capture({.silenceStderr = true});
  World world;
  bool parentResumed = false;
  auto handle = world.StartRoutine(world.CreateObject("o"), ParentOfThrower(parentResumed));
  world.Step(0.1f);
  // The exception leaves the child and ends the parent at its co_await, so the line after that
  // never runs. Step itself returns normally and the message goes to the log.
  EXPECT_FALSE(parentResumed);
  EXPECT_FALSE(handle.IsRunning());
  EXPECT_TRUE(capture.Contains(core::LogLevel::Error, "boom"));
}

Routine UntilThree(int& c, bool& d) {
  // The condition refers to the test's own counter, so it sees each change made between frames.
  co_await WaitUntil([&c] { return c >= 3; });
  d = true;
}

TEST(Routines, WaitUntilChecksEveryFrame) {
  World world;
  int counter = 0;
  bool done = false;
  world.StartRoutine(world.CreateObject("o"), UntilThree(counter, done));
  for (int i = 0; i < 2; ++i) {
    ++counter;
    world.Step(0.1f);
  }
  // The condition has been checked with 1 and 2 and was false both times; the next step sees 3 and
  // lets the routine finish within that step.
  EXPECT_FALSE(done);
  ++counter;
  world.Step(0.1f);
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace qelvar::platform::scene
