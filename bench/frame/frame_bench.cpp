// Frames per second of a full screen of widgets drawn offscreen, and the cost of the frame loop
// itself with many objects. Each figure is printed beside the frame budget it is measured against.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/render/render_target.h"
#include "platform/render/renderer.h"
#include "platform/scene/world.h"
#include "platform/widgets/canvas.h"
#include "platform/widgets/image.h"
#include "platform/widgets/rect_transform.h"
#include "platform/widgets/text.h"

namespace {

namespace scene = qelvar::platform::scene;
namespace render = qelvar::platform::render;
namespace widgets = qelvar::platform::widgets;

constexpr double kAimFps = 60;

scene::SceneObject& Place(scene::World& world, scene::SceneObject& parent, float x, float y, float w, float h) {
  auto& o = world.CreateObject("W", &parent);
  auto& rt = o.AddComponent<widgets::RectTransform>();
  // Both anchors and the pivot share one value, so every widget is placed from the same reference
  // corner.
  rt.anchorMin = rt.anchorMax = rt.pivot = {0, 0};
  rt.sizeDelta = {w, h};
  rt.anchoredPosition = {x, y};
  return o;
}

// 1280x720: 200 pictures (SVG icons, tinted, some filled) and 50 text labels.
void BM_ScreenOf200ImagesAnd50Labels(benchmark::State& state) {
  render::RendererSettings rs;
  rs.width = 1280;
  rs.height = 720;
  rs.contentDir = QELVAR_CONTENT_DIR;
  auto renderer = render::Renderer::Create(rs);
  if (!renderer) {
    state.SkipWithError("no renderer");
    return;
  }
  scene::World world;
  auto& root = world.CreateObject("Canvas");
  root.AddComponent<widgets::Canvas>();
  const char* icons[] = {"icons/coins", "icons/chest", "icons/broadsword", "icons/bowman", "icons/breastplate"};
  for (int i = 0; i < 200; ++i) {
    // Twenty columns 64 apart and ten rows 60 apart, starting at y = 40: picture 47 is in column
    // 7, row 2, at (448, 160). The last column ends at 1216 + 56 = 1272, inside the 1280 width.
    auto& o = Place(world, root, static_cast<float>(i % 20) * 64, 40 + static_cast<float>(i / 20) * 60, 56, 56);
    auto& image = o.AddComponent<widgets::Image>();
    image.image = icons[i % 5];
    // Red runs from 80 to 249, so it always fits in a byte.
    image.color = {static_cast<std::uint8_t>(80 + i % 170), 200, 160, 255};
    // Every fourth picture is filled, 50 in all, alternating between radial (0, 8, 16) and
    // horizontal (4, 12, 20).
    if (i % 4 == 0) {
      image.filled = true;
      image.fillMethod = i % 8 == 0 ? render::FillMethod::Radial : render::FillMethod::Horizontal;
      image.fillAmount = 0.6f;
    }
  }
  for (int i = 0; i < 50; ++i) {
    // Five columns and ten rows. Rows are 7 apart but 24 high, so labels overlap; the last row
    // starts at y = 713.
    auto& o = Place(world, root, static_cast<float>(i % 5) * 256, 650 + static_cast<float>(i / 5) * 7, 250, 24);
    auto& text = o.AddComponent<widgets::Text>();
    text.text = "Label ";
    text.text += std::to_string(i);
    text.text += ": 12,345 gold";
    text.fontSize = 16;
  }
  for (auto _ : state) {
    renderer->BeginFrame();
    render::DrawWorld(world, *renderer);
    renderer->EndFrame();
  }
  // kIsRate divides the count by the elapsed time, which UseRealTime makes wall time.
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["aim_fps"] = kAimFps;
  state.counters["draw_calls"] = renderer->LastStats().drawCalls;
}
BENCHMARK(BM_ScreenOf200ImagesAnd50Labels)->Unit(benchmark::kMillisecond)->UseRealTime();

// Gives each object work in two steps of the frame. At 1/60 s a step, Update adds 1.5 to angle,
// and LateUpdate derives the height from it.
class Spin : public scene::Component {
 public:
  float angle = 0;
  void Update(const scene::FrameTime& t) override {
    angle += 90 * t.deltaTime;
    Object().Local().rotationY = angle;
  }
  void LateUpdate(const scene::FrameTime&) override { Object().Local().position.y = angle * 0.001f; }
};

// One frame of the loop (per-frame, fixed and late steps) with 1,000 objects, nothing drawn.
void BM_LoopWith1000Objects(benchmark::State& state) {
  scene::World world;
  for (int i = 0; i < 1000; ++i) {
    std::string name = "O";
    name += std::to_string(i);  // not "O" + ...: g++ 12 warns falsely about that at -O2
    auto& o = world.CreateObject(name);
    o.AddComponent<Spin>();
  }
  // One step outside the timing, so work done only on the first frame does not count.
  world.Step(1.0f / 60);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) world.Step(1.0f / 60);
  double totalMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // The total covers all iterations; kAvgIterations divides it by their number, giving
  // milliseconds per frame to set beside the budget of 1000 / 60, about 16.7.
  state.counters["frame_ms"] = benchmark::Counter(totalMs, benchmark::Counter::kAvgIterations);
  state.counters["budget_ms"] = 1000 / kAimFps;
}
BENCHMARK(BM_LoopWith1000Objects)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The final 0 keeps a driver already set in the environment. This must come before any renderer
  // is created.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
