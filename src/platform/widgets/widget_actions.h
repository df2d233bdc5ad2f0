#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/fwd.h"
#include "platform/scene/object_handle.h"

namespace qelvar::platform::widgets {

// What a screen file wires to a widget's event: call a named action on an object.
//   "onClick": [{"target": "Screen/Dialog", "call": "Show"},
//               {"target": "Screen/Hint", "call": "SetActive", "argument": "false"}]
// An empty argument takes the event's own value ("true"/"false" of a toggle, a slider's value).
struct ActionBinding {
  scene::ObjectHandle target;
  std::string call;
  std::string argument;
};

using WidgetAction = std::function<void(scene::SceneObject& target, const std::string& argument)>;

// Actions by name. The widgets register "SetActive" and "ToggleActive"; other layers add their
// own ("Show", "Hide", ...). A later registration replaces.
class WidgetActions {
 public:
  static void Register(std::string name, WidgetAction action);
  static const WidgetAction* Find(std::string_view name);
};

// Reads the bindings listed under `key`; an unknown action is a fault of the file.
void ReadActions(scene::JsonReader& reader, std::string_view key, std::vector<ActionBinding>& out);
// Runs them in order; a target that is gone is skipped.
void InvokeActions(const std::vector<ActionBinding>& bindings, const std::string& value = {});

}  // namespace qelvar::platform::widgets
