/*
 * Projects world points to pixels and turns pixels back into world rays. Both directions share the
 * Forward, Right and Up axes and the scale from PixelsPerUnit, so a change to one of these must
 * suit both.
 */
#include "platform/render/camera.h"

#include <cmath>

#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace qelvar::platform::render {

using scene::Vec3;

Vec3 Camera::Forward() const { return scene::ForwardFromAngles(pitch, Object().WorldRotationY()); }

Vec3 Camera::Right() const { return scene::RotateY({1, 0, 0}, Object().WorldRotationY()); }

Vec3 Camera::Up() const { return scene::Cross(Forward(), Right()); }

float Camera::PixelsPerUnit(float depth, Vec2 screen) const {
  if (depth <= 0) return 0;
  // Half the world height visible at this depth. With a 50 degree view, depth 10 and a screen 1080
  // high it is about 4.66, so one world unit covers 540 / 4.66, or about 116 pixels.
  float halfHeight = depth * std::tan(fieldOfView * scene::kDegToRad / 2);
  return halfHeight > 0 ? screen.y / 2 / halfHeight : 0;
}

Vec3 Camera::WorldToScreen(Vec3 world, Vec2 screen) const {
  Vec3 rel = world - Object().WorldPosition();
  float depth = scene::Dot(rel, Forward());
  // Avoids a division by zero at the eye. x and y mean nothing here, so callers have to look at z
  // first.
  if (depth <= 1e-6f) return {0, 0, depth};
  float f = PixelsPerUnit(depth, screen);
  return {screen.x / 2 + scene::Dot(rel, Right()) * f, screen.y / 2 - scene::Dot(rel, Up()) * f, depth};
}

Ray Camera::ScreenPointToRay(Vec2 p, Vec2 screen) const {
  float f = PixelsPerUnit(1, screen);
  float dx = f > 0 ? (p.x - screen.x / 2) / f : 0;
  float dy = f > 0 ? (screen.y / 2 - p.y) / f : 0;
  Vec3 dir = (Forward() + Right() * dx + Up() * dy).Normalized();
  return {Object().WorldPosition(), dir};
}

void Camera::Read(scene::JsonReader& reader) {
  fieldOfView = reader.Float("fieldOfView", fieldOfView);
  pitch = reader.Float("pitch", pitch);
  nearPlane = reader.Float("nearPlane", nearPlane);
  isMain = reader.Bool("isMain", isMain);
}

Camera* Camera::Main(scene::World& world) {
  for (Camera* camera : world.FindComponents<Camera>())
    if (camera->isMain && camera->IsActiveAndEnabled()) return camera;
  return nullptr;
}

}  // namespace qelvar::platform::render
