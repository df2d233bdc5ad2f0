/*
 * Moves an object over the ground towards a point at a steady speed. StartMove works out velocity,
 * yaw and time limit once; FixedUpdate applies them step by step until the point is near or
 * passed, or the time is up. The object is not snapped onto the point at the end.
 */
#include "battle/targeting_rigidbody.h"

#include <cmath>
#include <limits>

#include "platform/physics/rigidbody.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"

namespace qelvar::battle {

using platform::scene::Vec3;

float YawAlong(Vec3 d) {
  return std::atan2(d.x, d.z) * platform::scene::kRadToDeg;
}

namespace {
Vec3 Flat(Vec3 v) {
  return {v.x, 0, v.z};
}
}  // namespace

void TargetingRigidbody::StartMove(Vec3 to, float moveSpeed) {
  target = to;
  speed = moveSpeed;
  const Vec3 offset = Flat(to - Object().WorldPosition());
  const float distance = offset.Length();
  // Infinity keeps the first step from being taken for a move away.
  lastSqrMag = std::numeric_limits<float>::infinity();
  if (distance <= 0 || speed <= 0) return;
  desiredVelocity = offset / distance * speed;
  desiredRotation = YawAlong(desiredVelocity);
  elapsed_ = 0;
  timeLimit_ = 1.5f * distance / speed;
  IsMoving = true;
}

void TargetingRigidbody::StopMove() {
  desiredVelocity = {};
  SetBodyVelocity({});
  IsMoving = false;
}

void TargetingRigidbody::SetBodyVelocity(Vec3 velocity) {
  if (auto* body = Object().GetComponent<platform::physics::Rigidbody>()) body->SetVelocity(velocity);
}

void TargetingRigidbody::FixedUpdate(float dt) {
  if (!IsMoving) return;
  const float d = Flat(target - Object().WorldPosition()).SqrLength();
  const float step = speed * dt;
  elapsed_ += dt;
  // The distances are squared, so a quarter of the squared step means half a step: at speed 2 and
  // dt 0.02 the step is 0.04, and the move ends within 0.02.
  if (d > lastSqrMag || d <= step * step * 0.25f || elapsed_ > timeLimit_) {
    StopMove();
    return;
  }
  lastSqrMag = d;
  auto* body = Object().GetComponent<platform::physics::Rigidbody>();
  if (body) {
    body->SetVelocity(desiredVelocity);
    body->SetRotationY(desiredRotation);
  } else {
    Object().SetWorldPosition(Object().WorldPosition() + desiredVelocity * dt);
    Object().SetWorldRotationY(desiredRotation);
  }
}

void TargetingRigidbody::Read(platform::scene::JsonReader& reader) {
  speed = reader.Float("speed", speed);
}

}  // namespace qelvar::battle
