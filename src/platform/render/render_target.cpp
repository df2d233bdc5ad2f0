#include "platform/render/render_target.h"

#include <algorithm>
#include <vector>

#include "platform/render/camera.h"
#include "platform/render/renderer.h"
#include "platform/scene/world.h"

namespace qelvar::platform::render {

Vec2 RenderTarget::ScreenSize() const {
  return {static_cast<float>(renderer_.Width()), static_cast<float>(renderer_.Height())};
}

void DrawWorld(scene::World& world, Renderer& renderer) {
  Camera* camera = Camera::Main(world);
  struct Entry {
    scene::Drawable* drawable;
    int layer;
    float depth;
    std::size_t order;
  };
  std::vector<Entry> entries;
  world.ForEachDrawable([&](scene::Drawable& d, scene::Component&) {
    float depth = 0;
    if (camera)
      if (auto* dd = dynamic_cast<DepthDrawable*>(&d)) depth = dd->DepthFrom(*camera);
    entries.push_back({&d, d.DrawLayer(), depth, entries.size()});
  });
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    return a.depth > b.depth;
  });
  RenderTarget target(renderer, camera);
  for (const auto& e : entries) e.drawable->Draw(target);
}

}  // namespace qelvar::platform::render
