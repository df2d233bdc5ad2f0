#pragma once
// Drives a body in a straight line to a point and stops it once it passes its
// closest approach. Decided on the fixed step, so a fight plays alike at any
// frame rate.

#include "platform/scene/component.h"
#include "platform/scene/fwd.h"
#include "platform/scene/vec3.h"

namespace qelvar::battle {

class TargetingRigidbody : public platform::scene::Component {
 public:
  float speed = 2;
  platform::scene::Vec3 target;
  bool IsMoving = false;
  platform::scene::Vec3 desiredVelocity;
  float desiredRotation = 0;  // yaw in degrees
  float lastSqrMag = 0;

  void StartMove(platform::scene::Vec3 target, float speed);
  void StopMove();

  void FixedUpdate(float fixedDelta) override;
  void Read(platform::scene::JsonReader& reader);

 private:
  void SetBodyVelocity(platform::scene::Vec3 velocity);
  float elapsed_ = 0;
  float timeLimit_ = 0;  // a blocked body gives up after 1.5 times its expected travel
};

// The yaw (degrees, 0 along +z) that looks along a ground direction.
float YawAlong(platform::scene::Vec3 direction);

}  // namespace qelvar::battle
