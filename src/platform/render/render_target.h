#pragma once

#include "platform/render/rect.h"
#include "platform/scene/drawable.h"

namespace qelvar::platform::scene {
class World;
}

namespace qelvar::platform::render {

class Renderer;
class Camera;

// What drawables receive: the renderer and the camera of this frame.
class RenderTarget : public scene::DrawTarget {
 public:
  RenderTarget(Renderer& renderer, Camera* camera) : renderer_(renderer), camera_(camera) {}
  Renderer& GetRenderer() const { return renderer_; }
  Camera* GetCamera() const { return camera_; }
  Vec2 ScreenSize() const;

 private:
  Renderer& renderer_;
  Camera* camera_;
};

// A drawable in the world that sorts by distance from the camera (farther first).
class DepthDrawable : public scene::Drawable {
 public:
  virtual float DepthFrom(const Camera& camera) const = 0;
};

// Draws every active drawable of the world: layers from low to high, world pictures far
// to near, the rest in creation order. Does not begin or end the frame.
void DrawWorld(scene::World& world, Renderer& renderer);

}  // namespace qelvar::platform::render
