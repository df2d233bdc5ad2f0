#pragma once

#include <memory>
#include <type_traits>

#include "platform/scene/fwd.h"

namespace qelvar::platform::scene {

namespace detail {
// Shared between a target and every handle to it; cleared when the target is gone.
struct ObjectLife {
  SceneObject* object = nullptr;
};
struct ComponentLife {
  Component* component = nullptr;
};
}  // namespace detail

// A reference to an object that knows when the object has been destroyed.
class ObjectHandle {
 public:
  ObjectHandle() = default;
  explicit ObjectHandle(std::shared_ptr<const detail::ObjectLife> life) : life_(std::move(life)) {}

  bool IsAlive() const { return life_ && life_->object; }
  SceneObject* Get() const { return life_ ? life_->object : nullptr; }
  SceneObject* operator->() const { return Get(); }
  explicit operator bool() const { return IsAlive(); }
  void Reset() { life_.reset(); }
  bool operator==(const ObjectHandle& o) const { return Get() == o.Get(); }

 private:
  std::shared_ptr<const detail::ObjectLife> life_;
};

// A reference to a component that knows when the component (or its object) is gone.
template <class T>
class ComponentHandle {
 public:
  ComponentHandle() = default;
  ComponentHandle(T* component, std::shared_ptr<const detail::ComponentLife> life)
      : component_(component), life_(std::move(life)) {}
  // From a handle of a derived type.
  template <class U>
    requires std::is_convertible_v<U*, T*>
  ComponentHandle(const ComponentHandle<U>& o) : component_(o.Get()), life_(o.Life()) {}

  bool IsAlive() const { return life_ && life_->component; }
  T* Get() const { return IsAlive() ? component_ : nullptr; }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return IsAlive(); }
  void Reset() {
    component_ = nullptr;
    life_.reset();
  }
  const std::shared_ptr<const detail::ComponentLife>& Life() const { return life_; }
  bool operator==(const ComponentHandle& o) const { return Get() == o.Get(); }

 private:
  T* component_ = nullptr;
  std::shared_ptr<const detail::ComponentLife> life_;
};

}  // namespace qelvar::platform::scene
