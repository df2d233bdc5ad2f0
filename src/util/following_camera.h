#pragma once

#include "platform/scene/component.h"
#include "platform/scene/fwd.h"
#include "platform/scene/object_handle.h"
#include "platform/scene/vec3.h"

namespace qelvar::util {

// Keeps its object (a camera) at a distance and angle from a target, every physics step.
class FollowCamera : public platform::scene::Component {
 public:
  platform::scene::ObjectHandle target;
  platform::scene::Vec3 targetOffset;
  float damping = 2;
  float xRotation = 0;  // pitch, degrees
  float yRotation = 0;  // yaw, degrees
  bool useTargetYRotation = false;
  float zoomDistance = 10;
  bool zoomByAspectRatio = false;
  float zoomByAspectRatioWidth = 0;
  float zoomByAspectRatioHeight = 0;
  float zoomByAspectRatioMin = 0;

  void FixedUpdate(float fixedDelta) override;
  void Read(platform::scene::JsonReader& reader);
};

// Orbits and zooms a FollowCamera through the axes "Mouse X", "Mouse Y" and "Mouse ScrollWheel".
class FollowCameraControls : public platform::scene::Component {
 public:
  platform::scene::ComponentHandle<platform::scene::Camera> targetCamera;  // the main camera when unset
  bool updateRotation = true;
  bool updateZoom = true;
  platform::scene::ObjectHandle target;
  platform::scene::Vec3 targetOffset;
  float damping = 65;
  bool limitXRotation = false;
  float minXRotation = 0, maxXRotation = 0;
  bool limitYRotation = false;
  float minYRotation = 0, maxYRotation = 0;
  float startXRotation = 0, startYRotation = 0;
  float rotationSpeed = 5;
  bool limitZoomDistance = false;
  float minZoomDistance = 0, maxZoomDistance = 0;
  float startZoomDistance = 0;
  float zoomSpeed = 5;

  FollowCamera* TargetFollowCamera() const { return followCamera_.Get(); }

  void Awake() override;
  void LateUpdate(const platform::scene::FrameTime&) override;
  void Read(platform::scene::JsonReader& reader);

 private:
  platform::scene::ComponentHandle<FollowCamera> followCamera_;
};

// Registers "FollowCamera" and "FollowCameraControls" for scene files.
void RegisterFollowingCameraComponents();

}  // namespace qelvar::util
