/*
 * Maps action names to functions and runs the bindings that a screen file lists for a widget
 * event. ReadActions fills the bindings and reports unknown names; InvokeActions looks each name
 * up again when the event fires.
 */
#include "platform/widgets/widget_actions.h"

#include <map>

#include "platform/core/log.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"

namespace qelvar::platform::widgets {
namespace {

std::map<std::string, WidgetAction, std::less<>>& Actions() {
  // Built on first use, so Register works however early it is called.
  static std::map<std::string, WidgetAction, std::less<>> actions = [] {
    std::map<std::string, WidgetAction, std::less<>> built;
    // Any argument other than "false" activates the object.
    built["SetActive"] = [](scene::SceneObject& o, const std::string& arg) { o.SetActive(arg != "false"); };
    built["ToggleActive"] = [](scene::SceneObject& o, const std::string&) { o.SetActive(!o.ActiveSelf()); };
    return built;
  }();
  return actions;
}

}  // namespace

void WidgetActions::Register(std::string name, WidgetAction action) { Actions()[std::move(name)] = std::move(action); }

const WidgetAction* WidgetActions::Find(std::string_view name) {
  auto& actions = Actions();
  auto it = actions.find(name);
  // Map elements keep their address, so the pointer survives later registrations.
  return it == actions.end() ? nullptr : &it->second;
}

void ReadActions(scene::JsonReader& reader, std::string_view key, std::vector<ActionBinding>& out) {
  if (!reader.Has(key)) return;
  auto items = reader.Items(key);
  // Sized once: the deferred references point into these elements.
  out.assign(items.size(), {});
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto& item = items[i];
    // A skipped entry keeps its default slot.
    if (!item.Require("target") || !item.Require("call")) continue;
    item.ObjectRef("target", out[i].target);
    out[i].call = item.String("call");
    out[i].argument = item.String("argument");
    // The binding is kept despite the error, so an action registered later under that name would
    // still run.
    if (!WidgetActions::Find(out[i].call)) item.Error("call", "unknown action '" + out[i].call + "'");
  }
}

void InvokeActions(const std::vector<ActionBinding>& bindings, const std::string& value) {
  auto copy = bindings;  // an action may change the bindings' owner
  for (const auto& b : copy) {
    // Resolved just before its turn, so a target destroyed by an earlier action is skipped.
    scene::SceneObject* target = b.target.Get();
    const WidgetAction* action = WidgetActions::Find(b.call);
    if (!target || !action) continue;
    (*action)(*target, b.argument.empty() ? value : b.argument);
  }
}

}  // namespace qelvar::platform::widgets
