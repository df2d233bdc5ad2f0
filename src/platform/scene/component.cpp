/*
 * Connects a component to its scene object, its world and a shared life record that can outlast
 * it.
 */
#include "platform/scene/component.h"

#include "platform/scene/routine.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace qelvar::platform::scene {

Component::Component() : life_(std::make_shared<detail::ComponentLife>()) {
  life_->component = this;
}

// Handles from HandleAs are given this record; the null marks the component as gone.
Component::~Component() { life_->component = nullptr; }

World& Component::World() const { return object_->World(); }

bool Component::IsActiveAndEnabled() const {
  return enabled && !destroyed_ && object_ && object_->ActiveInHierarchy();
}

void Component::SetEnabled(bool value) {
  enabled = value;
  // Until awoken_ is set, only the flag changes and the world is not told.
  if (object_ && awoken_) object_->World().RefreshComponent(*this, IsActiveAndEnabled());
}

RoutineHandle Component::StartRoutine(Routine routine) {
  return World().StartRoutine(Object(), std::move(routine));
}

}  // namespace qelvar::platform::scene
