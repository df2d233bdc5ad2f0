#pragma once

#include "platform/physics/fwd.h"
#include "platform/scene/component.h"
#include "platform/scene/fwd.h"
#include "platform/scene/vec3.h"

namespace qelvar::platform::physics {

enum class BodyType { Static, Kinematic, Dynamic };

// A body on the ground plane (x, z). Its object follows the body after every
// physics step; moving the object by hand moves the body. Only dynamic bodies
// report trigger contacts, so movers that must meet triggers are dynamic.
class Rigidbody : public scene::Component {
 public:
  BodyType bodyType = BodyType::Dynamic;
  bool fixedRotation = true;  // the body does not turn from contacts
  float linearDamping = 0;
  float mass = 1;

  // Velocity on the ground plane; y is ignored.
  void SetVelocity(scene::Vec3 velocity);
  scene::Vec3 Velocity() const;
  // Places the body (and its object) at once.
  void MovePosition(scene::Vec3 position);
  void SetRotationY(float degrees);

  void Read(scene::JsonReader& reader);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class PhysicsWorld;
  void* body_ = nullptr;  // b2Body
  scene::Vec3 velocity_;
  scene::Vec3 lastPosition_;  // where the physics last put the object
  float lastRotation_ = 0;
};

}  // namespace qelvar::platform::physics
