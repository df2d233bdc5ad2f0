/*
 * Keeps a tree of objects whose world placement is computed on demand by walking up parent_, so
 * nothing cached goes stale when an ancestor moves. The setters convert a world value back through
 * the parent to find the local one. SetParent moves ownership through World's Detach and Adopt,
 * while activity changes flow down through RefreshActive to World::RefreshComponent, which decides
 * whether a callback is due.
 */
#include "platform/scene/scene_object.h"

#include <cmath>

#include "platform/scene/world.h"

namespace qelvar::platform::scene {

namespace {
// A scale of zero on an axis has no inverse, so that axis yields 0 rather than infinity or NaN.
float SafeDivide(float a, float b) { return std::fabs(b) > 1e-12f ? a / b : 0.0f; }
}  // namespace

SceneObject::SceneObject(scene::World& world, std::string name)
    : world_(&world), name_(std::move(name)), life_(std::make_shared<detail::ObjectLife>()) {
  life_->object = this;
}

// life_ is shared with the handles and may outlive the object, so its pointer is cleared here for
// them to see.
SceneObject::~SceneObject() { life_->object = nullptr; }

Vec3 SceneObject::WorldPosition() const {
  return parent_ ? parent_->TransformPoint(local_.position) : local_.position;
}

void SceneObject::SetWorldPosition(Vec3 position) {
  local_.position = parent_ ? parent_->InverseTransformPoint(position) : position;
}

float SceneObject::WorldRotationY() const {
  return parent_ ? parent_->WorldRotationY() + local_.rotationY : local_.rotationY;
}

void SceneObject::SetWorldRotationY(float degrees) {
  local_.rotationY = parent_ ? degrees - parent_->WorldRotationY() : degrees;
}

Vec3 SceneObject::WorldScale() const {
  return parent_ ? Scale(parent_->WorldScale(), local_.scale) : local_.scale;
}

Vec3 SceneObject::TransformPoint(Vec3 local) const {
  return WorldPosition() + RotateY(Scale(local, WorldScale()), WorldRotationY());
}

Vec3 SceneObject::InverseTransformPoint(Vec3 world) const {
  // Undoes TransformPoint in reverse order: offset, turn, then scale. For an object at x 10,
  // scaled by 2 and unturned, world x 14 becomes (14 - 10) / 2 = 2.
  Vec3 turned = RotateY(world - WorldPosition(), -WorldRotationY());
  Vec3 s = WorldScale();
  return {SafeDivide(turned.x, s.x), SafeDivide(turned.y, s.y), SafeDivide(turned.z, s.z)};
}

bool SceneObject::SetParent(SceneObject* parent, bool keepWorldPosition) {
  if (parent == parent_) return true;
  if (parent) {
    if (&parent->World() != world_) return false;
    // The walk up from the new parent meets this object if the parent is itself or a descendant;
    // accepting that would close a cycle that the upward walks never leave.
    for (const SceneObject* p = parent; p; p = p->parent_)
      if (p == this) return false;
  }
  // Read before Detach clears parent_, after which these would give local values.
  bool wasActive = ActiveInHierarchy();
  Vec3 position = WorldPosition(), scale = WorldScale();
  float rotation = WorldRotationY();
  bool persistent = persistent_;
  world_->Adopt(world_->Detach(*this), parent);
  // Detach drops the persistent flag; it is restored only when the object lands at the top level.
  persistent_ = persistent && !parent;
  if (keepWorldPosition) {
    SetWorldPosition(position);
    SetWorldRotationY(rotation);
    Vec3 ps = parent ? parent->WorldScale() : Vec3{1, 1, 1};
    local_.scale = {SafeDivide(scale.x, ps.x), SafeDivide(scale.y, ps.y), SafeDivide(scale.z, ps.z)};
  }
  if (wasActive != ActiveInHierarchy()) RefreshActive();
  return true;
}

std::vector<SceneObject*> SceneObject::Children() const {
  std::vector<SceneObject*> out;
  out.reserve(children_.size());
  for (const auto& c : children_) out.push_back(c.get());
  return out;
}

SceneObject* SceneObject::Child(size_t index) const {
  return index < children_.size() ? children_[index].get() : nullptr;
}

SceneObject* SceneObject::Find(std::string_view path) const {
  const SceneObject* current = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty parts are skipped, so "a//b" and "a/b/" find the same object as "a/b".
    if (part.empty() || part == ".") continue;
    const SceneObject* next = nullptr;
    if (part == "..") {
      next = current->parent_;
    } else {
      // Takes the first child of that name and does not return to a later namesake if the rest of
      // the path fails.
      for (const auto& c : current->children_)
        if (c->name_ == part) {
          next = c.get();
          break;
        }
    }
    if (!next) return nullptr;
    current = next;
  }
  return const_cast<SceneObject*>(current);
}

std::string SceneObject::Path() const {
  return parent_ ? parent_->Path() + "/" + name_ : name_;
}

void SceneObject::SetActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  RefreshActive();
}

bool SceneObject::ActiveInHierarchy() const {
  for (const SceneObject* o = this; o; o = o->parent_)
    if (!o->active_) return false;
  return true;
}

void SceneObject::RefreshActive() {
  bool active = ActiveInHierarchy();
  // Components not yet awoken are left alone, so OnEnable does not come before Awake.
  for (auto& c : components_)
    if (c->awoken_ && !c->destroyed_) world_->RefreshComponent(*c, active && c->enabled);
  for (auto& child : children_) child->RefreshActive();
}

Component& SceneObject::AttachComponent(std::unique_ptr<Component> component, bool awake) {
  Component& ref = *component;
  ref.object_ = this;
  components_.push_back(std::move(component));
  world_->Register(ref);
  if (awake) {
    ref.awoken_ = true;
    ref.Awake();
    if (!ref.destroyed_) world_->RefreshComponent(ref, ref.IsActiveAndEnabled());
  }
  return ref;
}

}  // namespace qelvar::platform::scene
