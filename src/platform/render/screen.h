#pragma once

#include <filesystem>
#include <string>

#include "platform/render/color.h"
#include "platform/scene/world_system.h"

namespace qelvar::platform::scene {
class Camera;
class World;
}  // namespace qelvar::platform::scene

namespace qelvar::platform::render {

class Renderer;

// The picture a world is shown in, for components that draw a camera on their own and keep what it
// shows (the icon capture). The program that owns the renderer attaches it and detaches it before
// the renderer goes; without one there is nothing to draw into.
class Screen : public scene::WorldSystem {
 public:
  explicit Screen(scene::World& world) : world_(world) {}
  static Screen& Of(scene::World& world);

  void Attach(Renderer* renderer) { renderer_ = renderer; }
  Renderer* GetRenderer() const { return renderer_; }
  // What a frame is cleared with when the camera asks for no colour of its own.
  Color background = Color::Black();

  // Begins a frame cleared as the camera says and draws the world through it; false without a
  // renderer.
  bool RenderCamera(const scene::Camera& camera);
  // The frame drawn so far as an opaque PNG file, written atomically: a reader sees no half file.
  bool SaveScreenshot(const std::filesystem::path& file, std::string* error = nullptr);

 private:
  scene::World& world_;
  Renderer* renderer_ = nullptr;
};

}  // namespace qelvar::platform::render
