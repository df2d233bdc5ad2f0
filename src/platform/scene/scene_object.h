#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/fwd.h"
#include "platform/scene/object_handle.h"
#include "platform/scene/transform.h"

namespace qelvar::platform::scene {

// A named object with a transform, an active flag, children and components.
// Made by World::CreateObject; owned by its parent, or by the world at the top.
class SceneObject {
 public:
  ~SceneObject();
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  scene::World& World() const { return *world_; }

  Transform& Local() { return local_; }
  const Transform& Local() const { return local_; }
  Vec3 WorldPosition() const;
  void SetWorldPosition(Vec3 position);
  float WorldRotationY() const;
  void SetWorldRotationY(float degrees);
  Vec3 WorldScale() const;
  Vec3 Forward() const { return RotateY({0, 0, 1}, WorldRotationY()); }
  Vec3 Right() const { return RotateY({1, 0, 0}, WorldRotationY()); }
  // A point in this object's local space, in world space.
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;

  // nullptr moves it to the top level. The local transform is kept, or recomputed so
  // that the object stays where it is in the world. A parent in another world, the
  // object itself or one of its descendants is refused.
  bool SetParent(SceneObject* parent, bool keepWorldPosition = false);
  SceneObject* Parent() const { return parent_; }
  std::vector<SceneObject*> Children() const;
  size_t ChildCount() const { return children_.size(); }
  SceneObject* Child(size_t index) const;
  // A descendant by child path "a/b/c"; "" or "." is this object.
  SceneObject* Find(std::string_view path) const;
  std::string Path() const;

  void SetActive(bool active);
  bool ActiveSelf() const { return active_; }
  bool ActiveInHierarchy() const;
  // Destroy has been called; the object goes at the end of the frame.
  bool IsDestroying() const { return destroying_; }

  template <class T, class... A>
  T& AddComponent(A&&... args) {
    auto component = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *component;
    AttachComponent(std::move(component), true);
    return ref;
  }
  // For loaders: attaches without calling Awake (the caller awakes after resolving references).
  Component& AttachComponent(std::unique_ptr<Component> component, bool awake);

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // This object first, then its descendants depth first; inactive ones only when asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !ActiveInHierarchy()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (const auto& child : children_)
      if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive);
    return out;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parent_)
      if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& AllComponents() const { return components_; }

  ObjectHandle Handle() const { return ObjectHandle(life_); }

 private:
  friend class World;
  SceneObject(scene::World& world, std::string name);

  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !ActiveInHierarchy()) return;
    for (auto* t : GetComponents<T>()) out.push_back(t);
    for (const auto& child : children_) child->CollectInChildren(out, includeInactive);
  }
  void RefreshActive();  // calls OnEnable/OnDisable where the effective state changed

  scene::World* world_;
  std::string name_;
  Transform local_;
  bool active_ = true;
  bool destroying_ = false;
  bool persistent_ = false;  // kept across scene loads (top-level objects only)
  SceneObject* parent_ = nullptr;
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  std::shared_ptr<detail::ObjectLife> life_;
};

}  // namespace qelvar::platform::scene
