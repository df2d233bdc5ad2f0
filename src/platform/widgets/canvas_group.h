#pragma once

#include "platform/scene/component.h"
#include "platform/scene/fwd.h"

namespace qelvar::platform::widgets {

// Fades, disables or makes click-through a whole subtree of widgets.
class CanvasGroup : public scene::Component {
 public:
  float alpha = 1;
  bool interactable = true;   // false: selectables below do not react
  bool blocksRaycasts = true; // false: the pointer goes through everything below

  void Read(scene::JsonReader& reader);
};

// Products and conjunctions of the enabled canvas groups from the object up.
float GroupAlpha(const scene::SceneObject& object);
bool GroupsInteractable(const scene::SceneObject& object);
bool GroupsBlockRaycasts(const scene::SceneObject& object);

}  // namespace qelvar::platform::widgets
