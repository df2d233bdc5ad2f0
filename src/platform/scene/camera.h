#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/scene/component.h"
#include "platform/scene/vec3.h"

namespace qelvar::platform::scene {

class JsonReader;

struct Ray {
  Vec3 origin;
  Vec3 direction;  // length 1
  Vec3 At(float distance) const { return origin + direction * distance; }
};

// The part of the window a camera draws into, in pixels (x right, y down).
struct Viewport {
  float x = 0, y = 0, width = 1280, height = 720;
};

// Projection math shared by the renderer and the physics picks. Screen points are
// pixels from the window's top-left corner, y down.
struct CameraView {
  Vec3 position;
  float yaw = 0;    // degrees about the up axis; 0 looks along +z
  float pitch = 0;  // degrees; positive looks down
  bool orthographic = false;
  float fieldOfView = 60;      // vertical, degrees
  float orthographicSize = 5;  // half the view's height in world units
  float nearClip = 0.1f;
  float farClip = 1000;
  Viewport viewport;

  Vec3 Forward() const { return ForwardFromAngles(pitch, yaw); }
  Vec3 Right() const { return RotateY({1, 0, 0}, yaw); }
  Vec3 Up() const { return Cross(Forward(), Right()); }
  // Turns the view toward a point (a point straight above or below keeps the yaw).
  void LookAt(Vec3 target);

  // x, y on the screen and z the distance in front of the camera (negative behind).
  Vec3 WorldToScreen(Vec3 world) const;
  // Whether the point is in front of the camera and inside the clip range.
  bool IsVisible(Vec3 world) const;
  Ray ScreenPointToRay(Vec2 screen) const;
  // World units per pixel at a distance in front of the camera.
  float UnitsPerPixel(float distance) const;
};

// What a camera's picture starts from before the world is drawn on it.
enum class CameraClearMode : std::int32_t {
  ProgramBackground = 0,  // the colour the program clears its frames with
  SolidColor = 1,         // the camera's backgroundColor
};

// 8-bit RGBA; alpha 255 is opaque.
struct CameraColor {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  constexpr bool operator==(const CameraColor&) const = default;
};

// A camera on a scene object: the object's world position and yaw, with its own pitch.
class Camera : public Component {
 public:
  float pitch = 0;
  bool orthographic = false;
  float fieldOfView = 60;
  float orthographicSize = 5;
  float nearClip = 0.1f;
  float farClip = 1000;
  Viewport viewport;
  bool isMain = true;  // the one the game draws with and picks through
  int depth = 0;       // cameras with a higher depth draw later
  // Set by code: a camera drawn on its own (render::Screen::RenderCamera) clears with them; the
  // programs' frames clear with their own background.
  CameraClearMode clearMode = CameraClearMode::ProgramBackground;
  CameraColor backgroundColor;

  CameraView View() const;
  Vec3 WorldToScreen(Vec3 world) const { return View().WorldToScreen(world); }
  Ray ScreenPointToRay(Vec2 screen) const { return View().ScreenPointToRay(screen); }
  // Turns the object (yaw) and the camera (pitch) toward a point.
  void LookAt(Vec3 target);

  // The enabled main camera with the lowest depth, else any enabled camera.
  static Camera* Main(scene::World& world);

  void Read(JsonReader& reader);
};

// Registers the scene layer's own component types ("Camera"); called by every World.
void RegisterSceneComponents();

}  // namespace qelvar::platform::scene
