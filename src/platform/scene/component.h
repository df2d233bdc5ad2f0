#pragma once

#include <cstddef>
#include <memory>

#include "platform/scene/frame_time.h"
#include "platform/scene/fwd.h"
#include "platform/scene/object_handle.h"

namespace qelvar::platform::scene {

// The base of everything that lives on a scene object. Steps are called by the
// world only while the component is enabled and its object active in the hierarchy.
class Component {
 public:
  Component();
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // Creation: once, when the component is attached (after a file's references are resolved).
  virtual void Awake() {}
  // Before the first Update.
  virtual void Start() {}
  virtual void Update(const FrameTime&) {}
  virtual void FixedUpdate(float /*fixedDelta*/) {}
  virtual void LateUpdate(const FrameTime&) {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  SceneObject& Object() const { return *object_; }
  scene::World& World() const;

  // Writing the flag directly takes effect (with OnEnable/OnDisable) at the next step;
  // SetEnabled calls them at once.
  bool enabled = true;
  void SetEnabled(bool value);
  // Enabled and on an object active in the hierarchy.
  bool IsActiveAndEnabled() const;

  // Starts a routine owned by this component's object.
  RoutineHandle StartRoutine(Routine routine);

  template <class T>
  ComponentHandle<T> HandleAs() {
    return ComponentHandle<T>(static_cast<T*>(this), life_);
  }

 private:
  friend class SceneObject;
  friend class World;
  SceneObject* object_ = nullptr;
  std::shared_ptr<detail::ComponentLife> life_;
  bool awoken_ = false;
  bool started_ = false;
  bool destroyed_ = false;
  bool wasActive_ = false;  // what OnEnable/OnDisable last reported
  size_t slot_ = 0;         // index in the world's component list
};

template <class T>
ComponentHandle<T> HandleOf(T& component) {
  return component.template HandleAs<T>();
}

}  // namespace qelvar::platform::scene
