/*
 * Converts between world points and screen pixels, and picks the camera a world is seen through.
 * The projection works on CameraView, a plain value that Camera::View fills afresh from the
 * object's position and yaw and the camera's own settings. WorldToScreen and ScreenPointToRay are
 * inverses over the same image plane, so their formulas must change together.
 */
#include "platform/scene/camera.h"

#include <cmath>

#include "platform/scene/component_registry.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace qelvar::platform::scene {

void CameraView::LookAt(Vec3 target) {
  Vec3 d = target - position;
  float flat = std::sqrt(d.x * d.x + d.z * d.z);
  if (flat > 1e-6f) yaw = std::atan2(d.x, d.z) * kRadToDeg;
  // Positive pitch looks down, hence -d.y: a target 5 ahead and 5 below gives 45 degrees. A target
  // at the camera's own position leaves both angles alone.
  if (flat > 1e-6f || std::fabs(d.y) > 1e-6f) pitch = std::atan2(-d.y, flat) * kRadToDeg;
}

float CameraView::UnitsPerPixel(float distance) const {
  float h = viewport.height > 0 ? viewport.height : 1;
  if (orthographic) return 2 * orthographicSize / h;
  return 2 * distance * std::tan(fieldOfView * 0.5f * kDegToRad) / h;
}

Vec3 CameraView::WorldToScreen(Vec3 world) const {
  Vec3 d = world - position;
  float depth = Dot(d, Forward());
  float right = Dot(d, Right());
  float up = Dot(d, Up());
  float scale;  // pixels per world unit in the image plane
  if (orthographic) {
    scale = 1 / UnitsPerPixel(1);
  } else {
    // With a height of 720 and a 90 degree view, f is 360 pixels, so at depth 10 one unit covers
    // 36.
    float f = viewport.height * 0.5f / std::tan(fieldOfView * 0.5f * kDegToRad);
    // A point in the camera's plane would divide by zero and is put at the viewport's centre
    // instead. Behind the camera the scale is negative and the offsets flip, so check z before
    // using x and y.
    scale = std::fabs(depth) > 1e-6f ? f / depth : 0;
  }
  return {viewport.x + viewport.width * 0.5f + right * scale, viewport.y + viewport.height * 0.5f - up * scale,
          depth};
}

bool CameraView::IsVisible(Vec3 world) const {
  float depth = Dot(world - position, Forward());
  return depth >= nearClip && depth <= farClip;
}

Ray CameraView::ScreenPointToRay(Vec2 screen) const {
  float px = screen.x - (viewport.x + viewport.width * 0.5f);
  float py = (viewport.y + viewport.height * 0.5f) - screen.y;
  Vec3 fwd = Forward(), right = Right(), up = Up();
  if (orthographic) {
    float u = UnitsPerPixel(1);
    // Orthographic rays are parallel: the pixel moves the origin, not the direction.
    return {position + right * (px * u) + up * (py * u), fwd};
  }
  float f = viewport.height * 0.5f / std::tan(fieldOfView * 0.5f * kDegToRad);
  return {position, (fwd * f + right * px + up * py).Normalized()};
}

CameraView Camera::View() const {
  CameraView v;
  v.position = Object().WorldPosition();
  v.yaw = Object().WorldRotationY();
  v.pitch = pitch;
  v.orthographic = orthographic;
  v.fieldOfView = fieldOfView;
  v.orthographicSize = orthographicSize;
  v.nearClip = nearClip;
  v.farClip = farClip;
  v.viewport = viewport;
  return v;
}

void Camera::LookAt(Vec3 target) {
  CameraView v = View();
  v.LookAt(target);
  Object().SetWorldRotationY(v.yaw);
  pitch = v.pitch;
}

Camera* Camera::Main(scene::World& world) {
  Camera* best = nullptr;
  Camera* any = nullptr;
  for (Camera* c : world.FindComponents<Camera>()) {
    if (!c->IsActiveAndEnabled()) continue;
    if (!any) any = c;
    // The strict comparison keeps the first found of several main cameras with equal depth.
    if (c->isMain && (!best || c->depth < best->depth)) best = c;
  }
  return best ? best : any;
}

void Camera::Read(JsonReader& r) {
  pitch = r.Float("pitch", pitch);
  orthographic = r.Bool("orthographic", orthographic);
  fieldOfView = r.Float("fieldOfView", fieldOfView);
  orthographicSize = r.Float("orthographicSize", orthographicSize);
  nearClip = r.Float("nearClip", nearClip);
  farClip = r.Float("farClip", farClip);
  isMain = r.Bool("isMain", isMain);
  depth = r.Int("depth", depth);
  if (r.Has("viewport")) {
    JsonReader v = r.Child("viewport");
    viewport = {v.Float("x", 0), v.Float("y", 0), v.Float("width", viewport.width),
                v.Float("height", viewport.height)};
  }
  // At 0 the projection would divide by zero, and at 180 the tangent of the half angle has no
  // finite value.
  if (fieldOfView <= 0 || fieldOfView >= 180) {
    r.Error("fieldOfView", "must lie between 0 and 180");
    fieldOfView = 60;
  }
}

void RegisterSceneComponents() {
  static bool done = false;
  if (done) return;
  done = true;
  ComponentRegistry::Register<Camera>("Camera");
}

}  // namespace qelvar::platform::scene
