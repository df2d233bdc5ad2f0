#pragma once

#include <optional>

#include "platform/render/rect.h"
#include "platform/scene/camera.h"
#include "platform/scene/drawable.h"

namespace qelvar::platform::scene {
class World;
}

namespace qelvar::platform::render {

class Renderer;

// What drawables receive: the renderer and the main camera's view of this frame, its
// viewport fitted to the whole screen (none when the world has no camera).
class RenderTarget : public scene::DrawTarget {
 public:
  RenderTarget(Renderer& renderer, std::optional<scene::CameraView> view) : renderer_(renderer), view_(view) {}
  Renderer& GetRenderer() const { return renderer_; }
  const scene::CameraView* View() const { return view_ ? &*view_ : nullptr; }
  Vec2 ScreenSize() const;
  // Screen pixels per world unit at a distance in front of the camera (0 behind it).
  float PixelsPerUnit(float distance) const;

 private:
  Renderer& renderer_;
  std::optional<scene::CameraView> view_;
};

// A drawable in the world that sorts by distance from the camera (farther first).
class DepthDrawable : public scene::Drawable {
 public:
  virtual float DepthFrom(const scene::CameraView& view) const = 0;
};

// Distance of a point in front of the view.
float DepthOf(const scene::CameraView& view, scene::Vec3 world);

// Draws every active drawable of the world: layers from low to high, world pictures far
// to near, the rest in creation order, through the main camera. Does not begin or end the frame.
void DrawWorld(scene::World& world, Renderer& renderer);
// The same through the given camera (none: world pictures are not placed).
void DrawWorld(scene::World& world, Renderer& renderer, const scene::Camera* camera);

}  // namespace qelvar::platform::render
