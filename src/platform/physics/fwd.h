#pragma once
// The types of platform/physics, named for headers that only point at them.

namespace qelvar::platform::physics {

class Collider;
class PhysicsWorld;
class Rigidbody;
struct QueryOptions;
struct RaycastHit;

}  // namespace qelvar::platform::physics
