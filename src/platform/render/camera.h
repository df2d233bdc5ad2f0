#pragma once

#include "platform/render/rect.h"
#include "platform/scene/component.h"
#include "platform/scene/vec3.h"

namespace qelvar::platform::scene {
class JsonReader;
}

namespace qelvar::platform::render {

struct Ray {
  scene::Vec3 origin;
  scene::Vec3 direction;  // unit length
};

// A perspective camera at its object's position, turned by the object's yaw and
// looking down by `pitch`. Screen points are pixels, y down.
class Camera : public scene::Component {
 public:
  float fieldOfView = 50;  // vertical, degrees
  float pitch = 30;        // degrees below the horizon
  float nearPlane = 0.1f;
  bool isMain = true;

  // x, y: screen pixels; z: distance along the view (negative or below nearPlane: behind the camera).
  scene::Vec3 WorldToScreen(scene::Vec3 world, Vec2 screenSize) const;
  Ray ScreenPointToRay(Vec2 point, Vec2 screenSize) const;
  // World units on screen per pixel at that depth (for sizing pictures).
  float PixelsPerUnit(float depth, Vec2 screenSize) const;

  scene::Vec3 Forward() const;
  scene::Vec3 Up() const;
  scene::Vec3 Right() const;

  void Read(scene::JsonReader& reader);

  // The first active camera with isMain in the world; null when none.
  static Camera* Main(scene::World& world);
};

}  // namespace qelvar::platform::render
