/*
 * Moves a camera smoothly behind a target and lets the player orbit and zoom it.
 * FollowCameraControls finds or creates the FollowCamera in Awake, then writes its target, offset,
 * damping, angles and distance in LateUpdate. FollowCamera uses those fields at its next
 * FixedUpdate to move and turn its object. Where both are in use, the controls' target, offset and
 * damping overwrite values set directly on the FollowCamera.
 */
#include "util/following_camera.h"

#include <algorithm>

#include "platform/scene/camera.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "util/input_manager.h"

namespace qelvar::util {

using platform::scene::Camera;
using platform::scene::Vec3;

void FollowCamera::FixedUpdate(float fixedDelta) {
  platform::scene::SceneObject* followed = target.Get();
  // Without a live target the focus is the offset taken from the world origin.
  Vec3 focus = (followed ? followed->WorldPosition() : Vec3{}) + targetOffset;
  float yaw = useTargetYRotation ? (followed ? followed->WorldRotationY() : 0.0f) : yRotation;
  // Stepping back from the focus along the view direction puts the camera zoomDistance behind it.
  Vec3 wanted = focus - platform::scene::ForwardFromAngles(xRotation, yaw) * zoomDistance;

  // A factor beyond 1 would overshoot the wanted position.
  float t = std::clamp(damping * fixedDelta, 0.0f, 1.0f);
  // With a step of 0.02 s, damping 2 covers 4% of the remaining way, while 65 gives 1.3, clamped
  // to 1, and lands on the wanted position at once.
  Object().SetWorldPosition(platform::scene::Lerp(Object().WorldPosition(), wanted, t));
  if (auto* camera = Object().GetComponent<Camera>()) {
    camera->LookAt(focus);
  } else {
    // An object without a Camera takes only the yaw of the computed view; its pitch is not
    // applied.
    platform::scene::CameraView view;
    view.position = Object().WorldPosition();
    view.LookAt(focus);
    Object().SetWorldRotationY(view.yaw);
  }

  if (zoomByAspectRatio && zoomByAspectRatioWidth > 0 && zoomByAspectRatioHeight > 0) {
    platform::scene::Viewport viewport;
    if (auto* camera = Object().GetComponent<Camera>()) viewport = camera->viewport;
    if (viewport.height > 0) {
      float screen = viewport.width / viewport.height;
      float reference = zoomByAspectRatioWidth / zoomByAspectRatioHeight;
      // Replaces zoomDistance at every step, including what the controls wrote, and takes effect
      // at the next one. With a 16:9 reference and a minimum of 0.1, a 4:3 viewport gives (1 -
      // 0.75) * 20 = 5, and a 16:9 one gives the minimum, 2.
      zoomDistance = std::max(1 - screen / reference, zoomByAspectRatioMin) * 20;
    }
  }
}

// Each current value serves as the default, so a key left out keeps the field as it was.
void FollowCamera::Read(platform::scene::JsonReader& r) {
  r.ObjectRef("target", target);
  targetOffset = r.Vector3("targetOffset", targetOffset);
  damping = r.Float("damping", damping);
  xRotation = r.Float("xRotation", xRotation);
  yRotation = r.Float("yRotation", yRotation);
  useTargetYRotation = r.Bool("useTargetYRotation", useTargetYRotation);
  zoomDistance = r.Float("zoomDistance", zoomDistance);
  zoomByAspectRatio = r.Bool("zoomByAspectRatio", zoomByAspectRatio);
  zoomByAspectRatioWidth = r.Float("zoomByAspectRatioWidth", zoomByAspectRatioWidth);
  zoomByAspectRatioHeight = r.Float("zoomByAspectRatioHeight", zoomByAspectRatioHeight);
  zoomByAspectRatioMin = r.Float("zoomByAspectRatioMin", zoomByAspectRatioMin);
}

// Uses the main camera when none is set, and adds a FollowCamera if it has none. The start values
// replace the angles and distance that component already held. If no camera is found, the handle
// stays empty and LateUpdate does nothing.
void FollowCameraControls::Awake() {
  InputManager::UseWorld(World());
  if (!targetCamera.IsAlive())
    if (Camera* main = Camera::Main(World())) targetCamera = HandleOf(*main);
  Camera* camera = targetCamera.Get();
  if (!camera) return;
  FollowCamera* follow = camera->Object().GetComponent<FollowCamera>();
  if (!follow) follow = &camera->Object().AddComponent<FollowCamera>();
  followCamera_ = HandleOf(*follow);
  follow->xRotation = startXRotation;
  follow->yRotation = startYRotation;
  follow->zoomDistance = startZoomDistance;
}

void FollowCameraControls::LateUpdate(const platform::scene::FrameTime&) {
  FollowCamera* follow = followCamera_.Get();
  if (!follow) return;
  follow->target = target;
  follow->targetOffset = targetOffset;
  follow->damping = damping;
  if (updateRotation) {
    // Subtracted, so a positive "Mouse Y" lowers the pitch: 0.5 at speed 5 takes off 2.5 degrees.
    follow->xRotation -= InputManager::GetAxis("Mouse Y", false) * rotationSpeed;
    // clamp requires its upper bound not to be below the lower one; max ensures that, so limits of
    // 10 and 0 hold the pitch at 10.
    if (limitXRotation) follow->xRotation = std::clamp(follow->xRotation, minXRotation, std::max(minXRotation, maxXRotation));
    follow->yRotation += InputManager::GetAxis("Mouse X", false) * rotationSpeed;
    if (limitYRotation) follow->yRotation = std::clamp(follow->yRotation, minYRotation, std::max(minYRotation, maxYRotation));
  }
  if (updateZoom) {
    // A positive scroll value lengthens the distance, moving the camera away from the focus.
    follow->zoomDistance += InputManager::GetAxis("Mouse ScrollWheel", false) * zoomSpeed;
    if (limitZoomDistance)
      follow->zoomDistance = std::clamp(follow->zoomDistance, minZoomDistance, std::max(minZoomDistance, maxZoomDistance));
  }
}

void FollowCameraControls::Read(platform::scene::JsonReader& r) {
  r.ComponentRef("targetCamera", targetCamera, "Camera");
  updateRotation = r.Bool("updateRotation", updateRotation);
  updateZoom = r.Bool("updateZoom", updateZoom);
  r.ObjectRef("target", target);
  targetOffset = r.Vector3("targetOffset", targetOffset);
  damping = r.Float("damping", damping);
  limitXRotation = r.Bool("limitXRotation", limitXRotation);
  minXRotation = r.Float("minXRotation", minXRotation);
  maxXRotation = r.Float("maxXRotation", maxXRotation);
  limitYRotation = r.Bool("limitYRotation", limitYRotation);
  minYRotation = r.Float("minYRotation", minYRotation);
  maxYRotation = r.Float("maxYRotation", maxYRotation);
  // The start values are used once, in Awake, so reading them later changes nothing.
  startXRotation = r.Float("startXRotation", startXRotation);
  startYRotation = r.Float("startYRotation", startYRotation);
  rotationSpeed = r.Float("rotationSpeed", rotationSpeed);
  limitZoomDistance = r.Bool("limitZoomDistance", limitZoomDistance);
  minZoomDistance = r.Float("minZoomDistance", minZoomDistance);
  maxZoomDistance = r.Float("maxZoomDistance", maxZoomDistance);
  startZoomDistance = r.Float("startZoomDistance", startZoomDistance);
  zoomSpeed = r.Float("zoomSpeed", zoomSpeed);
}

void RegisterFollowingCameraComponents() {
  platform::scene::ComponentRegistry::Register<FollowCamera>("FollowCamera");
  platform::scene::ComponentRegistry::Register<FollowCameraControls>("FollowCameraControls");
}

}  // namespace qelvar::util
