/*
 * Runs a Box2D world on the ground plane (x, z) and keeps it in step with the scene objects;
 * height is left to the objects and to Raycast. Components enter and leave through OnEnable and
 * OnDisable, and Sync builds the fixtures later, once a dirty flag says that something changed.
 * FixedStep syncs, pushes hand moves into Box2D, steps, writes the results back to the objects and
 * then hands out the recorded contacts. The lists hold plain pointers without owning them, so a
 * component has to be removed before it dies.
 */
#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>

#include "platform/core/log.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace qelvar::platform::physics {

using scene::ComponentHandle;
using scene::Vec3;

namespace {

// In world units for x and z, in degrees for yaw. It absorbs small rounding differences that would
// otherwise pass for a hand move.
constexpr float kMoveTolerance = 1e-5f;

// Box2D asserts on a position, an angle or a size that is not finite, and its sums
// (a shape's corners, its bounds) overflow long before a float does: what lies
// beyond this range, or is not a number, stays out of the physics.
constexpr float kFarthest = 1e9f;
// A comparison with NaN is false, so NaN fails here; asking for v > kFarthest instead would let it
// through.
bool Near(float v) { return std::fabs(v) <= kFarthest; }
bool Placeable(Vec3 p, float yawDegrees) { return Near(p.x) && Near(p.z) && Near(yawDegrees); }
void SayTooFar(const scene::SceneObject& object, const char* what) {
  core::LogWarning("Physics: '" + object.Path() + "' lies too far away or is too large for its " + what +
                   "; it stays out of the physics");
}

b2Vec2 Ground(Vec3 v) { return {v.x, v.z}; }
float AngleOf(float yawDegrees) { return -yawDegrees * scene::kDegToRad; }
float YawOf(float angle) { return -angle * scene::kRadToDeg; }
b2Body* BodyOf(void* p) { return static_cast<b2Body*>(p); }
b2Fixture* FixtureOf(void* p) { return static_cast<b2Fixture*>(p); }
Collider* ColliderOf(b2Fixture* f) { return reinterpret_cast<Collider*>(f->GetUserData().pointer); }

bool Moved(Vec3 now, Vec3 last, float rotNow, float rotLast) {
  return std::fabs(now.x - last.x) > kMoveTolerance || std::fabs(now.z - last.z) > kMoveTolerance ||
         std::fabs(rotNow - rotLast) > kMoveTolerance;
}

struct ContactEvent {
  bool begin;
  bool trigger;
  ComponentHandle<Collider> a, b;
};

struct Pair {
  ComponentHandle<Collider> a, b;
  bool trigger;
  bool fresh;  // began in this step: no Stay yet
};

// Box2D locks its world while it calls back from a step, so the callbacks just record. EndContact
// also comes when a touching fixture or body is destroyed between steps; that event waits here for
// the next FixedStep.
class Listener : public b2ContactListener {
 public:
  std::vector<ContactEvent> events;
  void BeginContact(b2Contact* contact) override { Record(contact, true); }
  void EndContact(b2Contact* contact) override { Record(contact, false); }

 private:
  void Record(b2Contact* contact, bool begin) {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    Collider* a = ColliderOf(fa);
    Collider* b = ColliderOf(fb);
    if (!a || !b) return;
    // Handles instead of pointers, because a collider may be destroyed before the event is handed
    // out. One sensor is enough to make the contact a trigger.
    events.push_back({begin, fa->IsSensor() || fb->IsSensor(), scene::HandleOf(*a), scene::HandleOf(*b)});
  }
};

}  // namespace

struct PhysicsWorld::Impl {
  b2World world{b2Vec2(0, 0)};
  Listener listener;
  // Holds just the rigidbodies whose body_ is set, which is why FixedStep uses body_ without a
  // check.
  std::vector<Rigidbody*> bodies;
  std::vector<Collider*> colliders;
  std::vector<Pair> touching;
  bool dirty = false;

  Impl() { world.SetContactListener(&listener); }
};

// World::System<T> hands every system its world; the physics keeps nothing of it.
PhysicsWorld::PhysicsWorld(scene::World&) : impl_(std::make_unique<Impl>()) {}

PhysicsWorld::~PhysicsWorld() {
  // Components that outlive the physics (a world torn down in another order) must not
  // point into the freed Box2D world.
  for (Collider* c : impl_->colliders) {
    c->fixture_ = nullptr;
    c->ownBody_ = nullptr;
    c->carrier_ = nullptr;
  }
  for (Rigidbody* b : impl_->bodies) b->body_ = nullptr;
  // The listener is declared after the world and so is destroyed before it; the world must not
  // keep a pointer to it.
  impl_->world.SetContactListener(nullptr);
}

PhysicsWorld& PhysicsWorld::Of(scene::World& world) { return world.System<PhysicsWorld>(); }

// ---- bodies and fixtures ----

void PhysicsWorld::AddBody(Rigidbody& rb) {
  if (rb.body_) return;
  scene::SceneObject& object = rb.Object();
  b2BodyDef def;
  def.type = rb.bodyType == BodyType::Static      ? b2_staticBody
             : rb.bodyType == BodyType::Kinematic ? b2_kinematicBody
                                                  : b2_dynamicBody;
  Vec3 p = object.WorldPosition();
  // A refused body leaves body_ null, so Sync passes over this rigidbody, and its colliders go to
  // a body further up or get a static one of their own.
  if (!Placeable(p, object.WorldRotationY()) || !Near(rb.velocity_.x) || !Near(rb.velocity_.z)) {
    SayTooFar(object, "body");
    return;
  }
  def.position = Ground(p);
  def.angle = AngleOf(object.WorldRotationY());
  def.fixedRotation = rb.fixedRotation;
  def.linearDamping = rb.linearDamping;
  // velocity_ holds what was set while there was no body, or what RemoveBody saved, so motion
  // survives disabling and enabling.
  def.linearVelocity = Ground(rb.velocity_);
  def.allowSleep = false;  // bodies placed by hand must report at once
  rb.body_ = impl_->world.CreateBody(&def);
  rb.lastPosition_ = p;
  rb.lastRotation_ = object.WorldRotationY();
  impl_->bodies.push_back(&rb);
  // Colliders that stood on a static body of their own may now belong to this one.
  impl_->dirty = true;
}

void PhysicsWorld::RemoveBody(Rigidbody& rb) {
  if (!rb.body_) return;
  // Sync takes a non-null fixture_ for a live one, so the links to this body have to be cleared;
  // the dirty flag set below makes Sync find these colliders another carrier.
  for (Collider* c : impl_->colliders)
    if (c->carrier_ == &rb) {
      c->fixture_ = nullptr;  // destroyed with the body
      c->carrier_ = nullptr;
    }
  // Has to come before DestroyBody, as Velocity reads the live body.
  rb.velocity_ = rb.Velocity();
  impl_->world.DestroyBody(BodyOf(rb.body_));
  rb.body_ = nullptr;
  std::erase(impl_->bodies, &rb);
  impl_->dirty = true;
}

// Just lists the collider. The fixture waits for the next Sync, so a rigidbody enabled after its
// collider but before then is still found. Adding twice has no effect.
void PhysicsWorld::AddCollider(Collider& c) {
  if (std::find(impl_->colliders.begin(), impl_->colliders.end(), &c) != impl_->colliders.end()) return;
  impl_->colliders.push_back(&c);
  impl_->dirty = true;
}

namespace {
// A collider either owns a static body, which is destroyed whole, or has a fixture on a
// rigidbody's body, which must outlive it. Both pointers end up null, so a second call does
// nothing.
void DropFixture(b2World& world, Collider& c, void*& fixture, void*& ownBody) {
  if (ownBody) {
    world.DestroyBody(BodyOf(ownBody));  // takes its fixture along
    ownBody = nullptr;
    fixture = nullptr;
  } else if (fixture) {
    b2Fixture* f = FixtureOf(fixture);
    f->GetBody()->DestroyFixture(f);
    fixture = nullptr;
  }
  (void)c;
}
}  // namespace

void PhysicsWorld::RemoveCollider(Collider& c) {
  DropFixture(impl_->world, c, c.fixture_, c.ownBody_);
  c.carrier_ = nullptr;
  std::erase(impl_->colliders, &c);
}

// Drops the fixture so that the next Sync builds it anew from the current fields. A collider that
// is not listed is skipped, since enabling it leads to a new fixture anyway.
void PhysicsWorld::RefreshCollider(Collider& c) {
  if (std::find(impl_->colliders.begin(), impl_->colliders.end(), &c) == impl_->colliders.end()) return;
  DropFixture(impl_->world, c, c.fixture_, c.ownBody_);
  c.carrier_ = nullptr;
  impl_->dirty = true;
}

// Gives the listed colliders a fixture on the right body. Shape, size, scale and offset are baked
// in at that moment, so later changes to them need Collider::Refresh.
void PhysicsWorld::Sync() {
  if (!impl_->dirty) return;
  impl_->dirty = false;
  for (Collider* c : impl_->colliders) {
    // The nearest live body wins, starting at the collider's own object and climbing through its
    // parents.
    Rigidbody* want = nullptr;
    for (scene::SceneObject* o = &c->Object(); o && !want; o = o->Parent())
      for (Rigidbody* rb : o->GetComponents<Rigidbody>())
        if (rb->body_) {
          want = rb;
          break;
        }
    // A collider refused earlier has no fixture, so it gets another try when Sync next finds the
    // flag set.
    if (c->fixture_ && c->carrier_ == want) continue;
    DropFixture(impl_->world, *c, c->fixture_, c->ownBody_);

    scene::SceneObject& object = c->Object();
    Vec3 scale = object.WorldScale();
    const float reach = std::max({std::fabs(c->radius), std::fabs(c->size.x), std::fabs(c->size.y)}) *
                        std::max(std::fabs(scale.x), std::fabs(scale.z));
    // Fixture coordinates are relative to the body. On a rigidbody the world offset is turned back
    // by that body's yaw; a body of its own already has the object's position and yaw, so scaling
    // the center is enough.
    Vec3 offset = want ? scene::RotateY(object.TransformPoint(c->center) - want->Object().WorldPosition(),
                                        -want->Object().WorldRotationY())
                       : scene::Scale(c->center, scale);
    if (!Placeable(object.WorldPosition(), object.WorldRotationY()) || !Near(reach) || !Near(offset.x) ||
        !Near(offset.z)) {
      SayTooFar(object, "collider");
      continue;
    }
    b2Body* body;
    float angle;
    if (want) {
      body = BodyOf(want->body_);
      angle = AngleOf(object.WorldRotationY() - want->Object().WorldRotationY());
    } else {
      b2BodyDef def;
      def.type = b2_staticBody;
      def.position = Ground(object.WorldPosition());
      def.angle = AngleOf(object.WorldRotationY());
      body = impl_->world.CreateBody(&def);
      c->ownBody_ = body;
      angle = 0;
    }
    b2CircleShape circle;
    b2PolygonShape box;
    b2FixtureDef def;
    if (c->shape == ColliderShape::Circle) {
      circle.m_p = Ground(offset);
      // A circle cannot become an ellipse, so the larger scale counts: radius 0.5 with scale x 2
      // and z 3 gives 1.5. The floor of 0.001 keeps a zero scale from giving a shape without
      // extent.
      circle.m_radius = std::max(0.001f, c->radius * std::max(std::fabs(scale.x), std::fabs(scale.z)));
      def.shape = &circle;
    } else {
      // Box2D wants half extents, and size.y runs along z: size (4, 2) with scale x 1 and z 3
      // gives hx 2 and hz 3.
      float hx = std::max(0.001f, c->size.x * 0.5f * std::fabs(scale.x));
      float hz = std::max(0.001f, c->size.y * 0.5f * std::fabs(scale.z));
      box.SetAsBox(hx, hz, Ground(offset), angle);
      def.shape = &box;
    }
    def.isSensor = c->isTrigger;
    def.density = 1;
    def.friction = 0;
    def.userData.pointer = reinterpret_cast<uintptr_t>(c);
    c->fixture_ = body->CreateFixture(&def);
    c->carrier_ = want;
    c->lastPosition_ = object.WorldPosition();
    c->lastRotation_ = object.WorldRotationY();
  }
}

// ---- stepping ----

void PhysicsWorld::FixedStep(float fixedDelta) {
  Sync();
  // An object that is not where the physics left it was moved by hand, so its body follows before
  // the step. The loop after the step records the new position.
  for (Rigidbody* rb : impl_->bodies) {
    scene::SceneObject& o = rb->Object();
    Vec3 p = o.WorldPosition();
    float r = o.WorldRotationY();
    // A hand move out of range is not followed: the body stays where it was.
    if (Moved(p, rb->lastPosition_, r, rb->lastRotation_) && Placeable(p, r)) {
      BodyOf(rb->body_)->SetTransform(Ground(p), AngleOf(r));
      BodyOf(rb->body_)->SetAwake(true);
    }
  }
  // Colliders on a rigidbody move with its body; those with a static body of their own are moved
  // here.
  for (Collider* c : impl_->colliders) {
    if (!c->ownBody_) continue;
    scene::SceneObject& o = c->Object();
    Vec3 p = o.WorldPosition();
    float r = o.WorldRotationY();
    if (Moved(p, c->lastPosition_, r, c->lastRotation_) && Placeable(p, r)) {
      BodyOf(c->ownBody_)->SetTransform(Ground(p), AngleOf(r));
      c->lastPosition_ = p;
      c->lastRotation_ = r;
    }
  }

  impl_->world.Step(fixedDelta, velocityIterations, positionIterations);

  // x and z come from the body, while y stays the object's own. An object moved out of range is
  // brought back to its body here, unless that body is static.
  for (Rigidbody* rb : impl_->bodies) {
    b2Body* body = BodyOf(rb->body_);
    scene::SceneObject& o = rb->Object();
    if (body->GetType() != b2_staticBody) {
      Vec3 p = o.WorldPosition();
      b2Vec2 q = body->GetPosition();
      o.SetWorldPosition({q.x, p.y, q.y});
      if (!rb->fixedRotation) o.SetWorldRotationY(YawOf(body->GetAngle()));
    }
    // Read back from the object, not the body, so that rounding inside its transform does not
    // count as a move in the next step.
    rb->lastPosition_ = o.WorldPosition();
    rb->lastRotation_ = o.WorldRotationY();
  }

  // Contacts are handed out after the step, when Box2D may be changed again.
  std::vector<ContactEvent> events;
  // Listeners may destroy or refresh colliders, which records new events; the swap keeps those out
  // of the list being walked and leaves them for the next step.
  events.swap(impl_->listener.events);
  // kind is 0 for enter, 1 for stay and 2 for exit; solid contacts have no stay. Listeners on the
  // collider's object hear it first, then those on its rigidbody's object if that is a different
  // one.
  auto dispatch = [](Collider& self, Collider& other, bool trigger, int kind) {
    auto send = [&](scene::SceneObject& object) {
      for (auto* l : object.GetComponents<ContactListener>()) {
        auto* component = dynamic_cast<scene::Component*>(l);
        if (component && !component->IsActiveAndEnabled()) continue;
        if (trigger) {
          if (kind == 0) l->OnTriggerEnter(other);
          if (kind == 1) l->OnTriggerStay(other);
          if (kind == 2) l->OnTriggerExit(other);
        } else {
          if (kind == 0) l->OnCollisionEnter(other);
          if (kind == 2) l->OnCollisionExit(other);
        }
      }
    };
    send(self.Object());
    if (Rigidbody* rb = self.AttachedRigidbody(); rb && &rb->Object() != &self.Object()) send(rb->Object());
  };
  auto both = [&](const ComponentHandle<Collider>& a, const ComponentHandle<Collider>& b, bool trigger,
                  int kind) {
    if (a.IsAlive() && b.IsAlive()) dispatch(*a.Get(), *b.Get(), trigger, kind);
    // Tested again because the first call may have destroyed either collider.
    if (a.IsAlive() && b.IsAlive()) dispatch(*b.Get(), *a.Get(), trigger, kind);
  };
  for (auto& e : events) {
    auto same = [&](const Pair& p) {
      return (p.a.Get() == e.a.Get() && p.b.Get() == e.b.Get()) ||
             (p.a.Get() == e.b.Get() && p.b.Get() == e.a.Get());
    };
    if (e.begin) {
      impl_->touching.push_back({e.a, e.b, e.trigger, true});
      both(e.a, e.b, e.trigger, 0);
    } else {
      auto it = std::find_if(impl_->touching.begin(), impl_->touching.end(), same);
      if (it != impl_->touching.end()) impl_->touching.erase(it);
      both(e.a, e.b, e.trigger, 2);
    }
  }
  std::erase_if(impl_->touching, [](const Pair& p) { return !p.a.IsAlive() || !p.b.IsAlive(); });
  // The copy keeps the fresh flags as they were, so a pair that began in this step gets its first
  // Stay in the next one, if it still touches.
  std::vector<Pair> staying = impl_->touching;
  for (auto& p : impl_->touching) p.fresh = false;
  for (auto& p : staying)
    if (!p.fresh && p.trigger) both(p.a, p.b, true, 1);
}

// ---- queries ----

namespace {
// The range check guards the shift, which is undefined for a negative count or one above 31. A
// mask of 8 admits layer 3 alone, as 8 >> 3 is 1.
bool Accepts(const Collider& c, const QueryOptions& options) {
  if (!c.IsActiveAndEnabled()) return false;
  if (c.isTrigger && !options.includeTriggers) return false;
  if (c.layer < 0 || c.layer > 31) return false;
  return (options.layerMask >> c.layer) & 1u;
}

class Collect : public b2QueryCallback {
 public:
  std::vector<b2Fixture*> found;
  bool ReportFixture(b2Fixture* f) override {
    found.push_back(f);
    return true;
  }
};
}  // namespace

// Box2D knows just the ground, so two stretches of the ray are intersected: where its projection
// is inside the shape, and where its height is between bottom and top. From (0, 10, 0) along (0.6,
// -0.8, 0) with length 1000, a circle spanning x 3 to 9 on the ray's line gives 5 to 15, and a
// bottom of 0 with a top of 2 gives 10 to 12.5. They overlap from 10, so the hit is (6, 2, 0).
std::optional<RaycastHit> PhysicsWorld::Raycast(const scene::Ray& ray, const QueryOptions& options) {
  Sync();
  Vec3 d = ray.direction.Normalized();
  float length = options.maxDistance;
  if (d.SqrLength() == 0 || !(length > 0)) return std::nullopt;
  b2Vec2 start = Ground(ray.origin);
  b2Vec2 end = Ground(ray.origin + d * length);
  float flat = std::sqrt(d.x * d.x + d.z * d.z) * length;

  Collect collect;
  b2AABB box;
  // The margin gives a vertical ray, whose projection is a point, a box with some area.
  box.lowerBound = {std::min(start.x, end.x) - 0.01f, std::min(start.y, end.y) - 0.01f};
  box.upperBound = {std::max(start.x, end.x) + 0.01f, std::max(start.y, end.y) + 0.01f};
  impl_->world.QueryAABB(&collect, box);

  std::optional<RaycastHit> best;
  for (b2Fixture* f : collect.found) {
    Collider* c = ColliderOf(f);
    if (!c || !Accepts(*c, options)) continue;
    // Where along the ray its ground projection is inside the shape...
    float tIn, tOut;
    if (flat < 1e-6f) {
      if (!f->TestPoint(start)) continue;
      tIn = 0;
      tOut = length;
    } else {
      b2RayCastOutput out;
      float sIn = 0, sOut = 1;
      // A Box2D ray cast from inside a shape reports no hit, so a start inside counts as entry at
      // 0. The exit is found by casting back from the end: a fraction of 0.985 from there is 0.015
      // from the start.
      if (!f->TestPoint(start)) {
        b2RayCastInput in{start, end, 1};
        if (!f->RayCast(&out, in, 0)) continue;
        sIn = out.fraction;
      }
      if (!f->TestPoint(end)) {
        b2RayCastInput in{end, start, 1};
        if (f->RayCast(&out, in, 0)) sOut = 1 - out.fraction;
      }
      tIn = sIn * length;
      tOut = sOut * length;
    }
    // ...and where it is between the shape's bottom and top.
    float bottom = c->BottomY(), top = c->TopY();
    float yIn, yOut;
    if (std::fabs(d.y) < 1e-9f) {
      if (ray.origin.y < bottom || ray.origin.y > top) continue;
      yIn = 0;
      yOut = length;
    } else {
      float t1 = (bottom - ray.origin.y) / d.y, t2 = (top - ray.origin.y) / d.y;
      yIn = std::min(t1, t2);
      yOut = std::max(t1, t2);
    }
    float lo = std::max({tIn, yIn, 0.0f});
    float hi = std::min({tOut, yOut, length});
    if (lo > hi) continue;
    if (!best || lo < best->distance) best = RaycastHit{c, ray.origin + d * lo, lo};
  }
  return best;
}

std::optional<RaycastHit> PhysicsWorld::Pick(const scene::CameraView& camera, scene::Vec2 screenPoint,
                                             const QueryOptions& options) {
  return Raycast(camera.ScreenPointToRay(screenPoint), options);
}

// The height of the point is ignored. The tiny box just gathers candidates; TestPoint decides.
std::vector<Collider*> PhysicsWorld::OverlapPoint(Vec3 point, const QueryOptions& options) {
  Sync();
  Collect collect;
  b2Vec2 p = Ground(point);
  b2AABB box;
  box.lowerBound = {p.x - 0.001f, p.y - 0.001f};
  box.upperBound = {p.x + 0.001f, p.y + 0.001f};
  impl_->world.QueryAABB(&collect, box);
  std::vector<Collider*> out;
  for (b2Fixture* f : collect.found)
    if (Collider* c = ColliderOf(f); c && Accepts(*c, options) && f->TestPoint(p)) out.push_back(c);
  return out;
}

// ---- components ----

void Rigidbody::SetVelocity(Vec3 velocity) {
  if (!Near(velocity.x) || !Near(velocity.z)) {
    core::LogWarning("Physics: a velocity out of range for '" + Object().Path() + "' is ignored");
    return;
  }
  velocity_ = {velocity.x, 0, velocity.z};
  if (body_) {
    BodyOf(body_)->SetLinearVelocity(Ground(velocity));
    BodyOf(body_)->SetAwake(true);
  }
}

Vec3 Rigidbody::Velocity() const {
  if (!body_) return velocity_;
  b2Vec2 v = BodyOf(body_)->GetLinearVelocity();
  return {v.x, 0, v.y};
}

void Rigidbody::MovePosition(Vec3 position) {
  Object().SetWorldPosition(position);
  // Recording the new position keeps the next FixedStep from taking this for a hand move. Out of
  // range, the object moves but the body stays.
  if (body_ && Placeable(position, 0)) {
    BodyOf(body_)->SetTransform(Ground(position), BodyOf(body_)->GetAngle());
    BodyOf(body_)->SetAwake(true);
    lastPosition_ = Object().WorldPosition();
  }
}

void Rigidbody::SetRotationY(float degrees) {
  Object().SetWorldRotationY(degrees);
  if (body_ && Near(degrees)) {
    BodyOf(body_)->SetTransform(BodyOf(body_)->GetPosition(), AngleOf(degrees));
    lastRotation_ = Object().WorldRotationY();
  }
}

void Rigidbody::OnEnable() { PhysicsWorld::Of(World()).AddBody(*this); }
void Rigidbody::OnDisable() {
  // The physics may be gone already, in which case its destructor has cleared body_.
  if (auto* p = World().FindSystem<PhysicsWorld>()) p->RemoveBody(*this);
}
void Rigidbody::OnDestroy() { OnDisable(); }

void Rigidbody::Read(scene::JsonReader& r) {
  std::string type = r.String("bodyType", "Dynamic");
  if (type == "Static") {
    bodyType = BodyType::Static;
  } else if (type == "Kinematic") {
    bodyType = BodyType::Kinematic;
  } else if (type == "Dynamic") {
    bodyType = BodyType::Dynamic;
  } else {
    r.Error("bodyType", "expected Static, Kinematic or Dynamic");
  }
  fixedRotation = r.Bool("fixedRotation", fixedRotation);
  linearDamping = r.Float("linearDamping", linearDamping);
}

// Set by Sync, so it is null until then and while the collider stands on a static body of its own.
Rigidbody* Collider::AttachedRigidbody() const { return carrier_; }

void Collider::SetTrigger(bool trigger) {
  isTrigger = trigger;
  if (fixture_) FixtureOf(fixture_)->SetSensor(trigger);
}

void Collider::Refresh() {
  if (auto* p = World().FindSystem<PhysicsWorld>()) p->RefreshCollider(*this);
}

// A center at world y 1, a height of 2 and a y scale of 1.5 give a bottom of -0.5 and, in TopY, a
// top of 2.5.
float Collider::BottomY() const {
  float y = Object().TransformPoint(center).y;
  return y - height * 0.5f * std::fabs(Object().WorldScale().y);
}

float Collider::TopY() const {
  float y = Object().TransformPoint(center).y;
  return y + height * 0.5f * std::fabs(Object().WorldScale().y);
}

void Collider::OnEnable() { PhysicsWorld::Of(World()).AddCollider(*this); }
void Collider::OnDisable() {
  if (auto* p = World().FindSystem<PhysicsWorld>()) p->RemoveCollider(*this);
}
void Collider::OnDestroy() { OnDisable(); }

void Collider::Read(scene::JsonReader& r) {
  std::string s = r.String("shape", "Circle");
  // Seen from above, an upright capsule is a circle; its vertical extent comes from height.
  if (s == "Circle" || s == "Capsule") {
    shape = ColliderShape::Circle;
  } else if (s == "Box") {
    shape = ColliderShape::Box;
  } else {
    r.Error("shape", "expected Circle, Capsule or Box");
  }
  radius = r.Float("radius", radius);
  size = r.Vector2("size", size);
  center = r.Vector3("center", center);
  height = r.Float("height", height);
  isTrigger = r.Bool("isTrigger", isTrigger);
  layer = r.Int("layer", layer);
  if (radius <= 0) r.Error("radius", "must be above 0");
  if (size.x <= 0 || size.y <= 0) r.Error("size", "must be above 0");
  if (height < 0) r.Error("height", "must be at least 0");
  if (layer < 0 || layer > 31) r.Error("layer", "must lie between 0 and 31");
}

void RegisterPhysicsComponents() {
  scene::ComponentRegistry::Register<Rigidbody>("Rigidbody");
  scene::ComponentRegistry::Register<Collider>("Collider");
}

}  // namespace qelvar::platform::physics
