#pragma once

#include <cstdint>

#include "platform/physics/fwd.h"
#include "platform/scene/component.h"
#include "platform/scene/fwd.h"
#include "platform/scene/vec3.h"

namespace qelvar::platform::physics {

enum class ColliderShape {
  Circle,  // a standing capsule, cylinder or sphere: a circle on the ground
  Box,
};

// A shape on the ground plane with a vertical extent for ray picks. It belongs to
// the nearest enabled Rigidbody on its object or above it, or stands still alone.
class Collider : public scene::Component {
 public:
  ColliderShape shape = ColliderShape::Circle;
  float radius = 0.5f;                  // circle
  scene::Vec2 size{1, 1};               // box: width along x, depth along z
  scene::Vec3 center;                   // offset in the object's space
  float height = 2;                     // vertical extent around center.y
  bool isTrigger = false;
  int layer = 0;                        // 0..31, for query masks

  Rigidbody* AttachedRigidbody() const;
  // Takes effect at once (the other fields take effect through Refresh).
  void SetTrigger(bool trigger);
  // Rebuilds the shape from the fields and the object's place under its body.
  void Refresh();
  // The lowest and highest world y of the shape.
  float BottomY() const;
  float TopY() const;

  void Read(scene::JsonReader& reader);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class PhysicsWorld;
  void* fixture_ = nullptr;   // b2Fixture
  void* ownBody_ = nullptr;   // b2Body when no Rigidbody carries it
  Rigidbody* carrier_ = nullptr;
  scene::Vec3 lastPosition_;
  float lastRotation_ = 0;
};

// Implemented by components that want to hear about contacts of the colliders on
// their object (or of colliders carried by their object's Rigidbody).
class ContactListener {
 public:
  virtual ~ContactListener() = default;
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerStay(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
  virtual void OnCollisionEnter(Collider& /*other*/) {}
  virtual void OnCollisionExit(Collider& /*other*/) {}
};

}  // namespace qelvar::platform::physics
