#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/physics/fwd.h"
#include "platform/scene/camera.h"
#include "platform/scene/fwd.h"
#include "platform/scene/vec3.h"
#include "platform/scene/world_system.h"

namespace qelvar::platform::physics {

struct RaycastHit {
  Collider* collider = nullptr;
  scene::Vec3 point;
  float distance = 0;
};

struct QueryOptions {
  float maxDistance = 1000;
  uint32_t layerMask = 0xffffffffu;
  bool includeTriggers = true;
};

// The physics of one world, stepped with its fixed step. Made on first use:
// PhysicsWorld::Of(world).
class PhysicsWorld : public scene::WorldSystem {
 public:
  explicit PhysicsWorld(scene::World& world);
  ~PhysicsWorld() override;

  static PhysicsWorld& Of(scene::World& world);

  // The first collider the ray meets (its shapes stand up from the ground plane
  // between their bottom and top).
  std::optional<RaycastHit> Raycast(const scene::Ray& ray, const QueryOptions& options = {});
  // A ray from the camera through a screen point.
  std::optional<RaycastHit> Pick(const scene::CameraView& camera, scene::Vec2 screenPoint,
                                 const QueryOptions& options = {});
  // Colliders whose ground shape holds the point (x, z).
  std::vector<Collider*> OverlapPoint(scene::Vec3 point, const QueryOptions& options = {});

  void FixedStep(float fixedDelta) override;
  int velocityIterations = 8;
  int positionIterations = 3;

 private:
  friend class Rigidbody;
  friend class Collider;
  struct Impl;
  void AddBody(Rigidbody& body);
  void RemoveBody(Rigidbody& body);
  void AddCollider(Collider& collider);
  void RemoveCollider(Collider& collider);
  void RefreshCollider(Collider& collider);
  void Sync();
  std::unique_ptr<Impl> impl_;
};

// Registers "Rigidbody" and "Collider" for scene files.
void RegisterPhysicsComponents();

}  // namespace qelvar::platform::physics
