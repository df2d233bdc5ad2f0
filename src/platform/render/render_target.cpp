/*
 * Draws a world's drawables in one sorted pass and gives them the scale helpers they need to place
 * themselves. DrawWorld gathers the drawables, orders them by layer and then depth, and hands each
 * the same RenderTarget.
 */
#include "platform/render/render_target.h"

#include <algorithm>
#include <vector>

#include "platform/render/renderer.h"
#include "platform/scene/world.h"

namespace qelvar::platform::render {

Vec2 RenderTarget::ScreenSize() const {
  return {static_cast<float>(renderer_.Width()), static_cast<float>(renderer_.Height())};
}

float RenderTarget::PixelsPerUnit(float distance) const {
  if (!view_ || distance <= 0) return 0;
  // 0.02 units per pixel gives 50 pixels per unit.
  float upp = view_->UnitsPerPixel(distance);
  return upp > 0 ? 1 / upp : 0;
}

float DepthOf(const scene::CameraView& view, scene::Vec3 world) {
  return scene::Dot(world - view.position, view.Forward());
}

void DrawWorld(scene::World& world, Renderer& renderer) {
  DrawWorld(world, renderer, scene::Camera::Main(world));
}

void DrawWorld(scene::World& world, Renderer& renderer, const scene::Camera* camera) {
  std::optional<scene::CameraView> view;
  if (camera) {
    view = camera->View();
    view->viewport = {0, 0, static_cast<float>(renderer.Width()), static_cast<float>(renderer.Height())};
  }
  struct Entry {
    scene::Drawable* drawable;
    int layer;
    float depth;
    std::size_t order;
  };
  std::vector<Entry> entries;
  world.ForEachDrawable([&](scene::Drawable& d, scene::Component&) {
    float depth = 0;
    // Other drawables, and all of them without a camera, keep depth 0.
    if (view)
      if (auto* dd = dynamic_cast<DepthDrawable*>(&d)) depth = dd->DepthFrom(*view);
    entries.push_back({&d, d.DrawLayer(), depth, entries.size()});
  });
  // Stable, so equal layer and depth keep the world's order; depth 9 in layer 0 precedes depth 4,
  // and layer 1 follows both.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    return a.depth > b.depth;
  });
  RenderTarget target(renderer, view);
  for (const auto& e : entries) e.drawable->Draw(target);
}

}  // namespace qelvar::platform::render
