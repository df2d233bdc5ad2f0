// The per-frame cost of the frame loop with 1,000 objects, printed beside the frame
// it must fit in: "frame_pct" is the loop's time as a percentage of a 60 Hz frame.

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <cmath>
#include <memory>

#include "platform/anim/animator.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene/world.h"

namespace {

using namespace qelvar::platform;

constexpr int kObjects = 1000;
constexpr float kFrame = 1.0f / 60.0f;

struct Spinner : scene::Component {
  float phase = 0;
  void Update(const scene::FrameTime& t) override {
    phase += t.deltaTime;
    Object().Local().rotationY = phase * 30;
  }
  void FixedUpdate(float dt) override { Object().Local().position.y = std::sin(phase + dt); }
};

scene::Routine Pulse(scene::SceneObject& o) {
  for (;;) {
    co_await scene::WaitSeconds(0.25f);
    o.Local().scale.x = o.Local().scale.x > 1 ? 1.0f : 1.1f;
    co_await scene::NextFrame();
  }
}

// Runs the timed frames and reports their mean against the 1/60 s budget.
void RunFrames(benchmark::State& state, scene::World& world, const std::function<void()>& beforeStep = {}) {
  using Clock = std::chrono::steady_clock;
  Clock::duration total{};
  for (auto _ : state) {
    if (beforeStep) beforeStep();
    auto start = Clock::now();
    world.Step(kFrame);
    total += Clock::now() - start;
  }
  double perFrame = std::chrono::duration<double>(total).count() / static_cast<double>(state.iterations());
  state.counters["frame_pct"] = perFrame / kFrame * 100;
  state.counters["budget_us"] = kFrame * 1e6;
}

// Objects in a hierarchy of ten groups, each with a per-frame and a fixed step and a routine.
void BM_LoopComponentsAndRoutines(benchmark::State& state) {
  scene::World world;
  std::vector<scene::SceneObject*> groups;
  for (int g = 0; g < 10; ++g) groups.push_back(&world.CreateObject("group"));
  for (int i = 0; i < kObjects; ++i) {
    auto& o = world.CreateObject("o", groups[static_cast<size_t>(i % 10)]);
    o.AddComponent<Spinner>();
    world.StartRoutine(o, Pulse(o));
  }
  world.Step(kFrame);
  RunFrames(state, world);
}
BENCHMARK(BM_LoopComponentsAndRoutines)->Unit(benchmark::kMicrosecond);

// A battle-like frame: 1,000 objects, 200 of them moving trigger bodies and 200 animated.
void BM_LoopWithPhysicsAndAnimators(benchmark::State& state) {
  scene::World world;
  auto controller = std::make_shared<anim::AnimatorController>();
  controller->parameters = {{"Speed", anim::ParameterType::Float, 0}};
  anim::AnimationClip idle;
  idle.name = "Idle";
  idle.loop = true;
  anim::AnimationClip walk = idle;
  walk.name = "Walk";
  controller->clips = {idle, walk};
  controller->states = {{"Idle", "Idle", 1, ""}, {"Walk", "Walk", 1, ""}};
  anim::Transition go;
  go.from = "Idle";
  go.to = "Walk";
  go.conditions = {{"Speed", anim::ConditionMode::Greater, 0.1f}};
  controller->transitions = {go};

  for (int i = 0; i < kObjects; ++i) {
    auto& o = world.CreateObject("o");
    o.Local().position = {static_cast<float>(i % 40) * 2, 0, static_cast<float>(i / 40) * 2};
    o.AddComponent<Spinner>();
    if (i % 5 == 0) {
      auto& body = o.AddComponent<physics::Rigidbody>();
      body.SetVelocity({i % 2 ? 0.5f : -0.5f, 0, 0});
      auto& c = o.AddComponent<physics::Collider>();
      c.isTrigger = true;
      auto& animator = o.AddComponent<anim::Animator>();
      animator.SetController(controller);
      animator.SetFloat("Speed", 1);
    }
  }
  world.Step(kFrame);
  RunFrames(state, world);
}
BENCHMARK(BM_LoopWithPhysicsAndAnimators)->Unit(benchmark::kMicrosecond);

// Instancing and destroying: ten objects made and destroyed each frame among 1,000.
void BM_LoopWithChurn(benchmark::State& state) {
  scene::World world;
  for (int i = 0; i < kObjects; ++i) world.CreateObject("o").AddComponent<Spinner>();
  world.Step(kFrame);
  RunFrames(state, world, [&] {
    for (int i = 0; i < 10; ++i) {
      auto& o = world.CreateObject("effect");
      o.AddComponent<Spinner>();
      world.Destroy(o, kFrame * 3);
    }
  });
}
BENCHMARK(BM_LoopWithChurn)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
