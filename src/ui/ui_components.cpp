/*
 * Makes the general panels usable from screen files by registering named widget actions and
 * component types. Each action goes through On, which finds the wanted component on the target
 * when the action runs and then calls the matching method. RegisterUiComponents has to run before
 * these names are looked up.
 */
#include "ui/ui_components.h"

#include "platform/core/log.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/widget_actions.h"
#include "ui/ui_animator_extension.h"
#include "ui/ui_base.h"
#include "ui/ui_draggable.h"
#include "ui/ui_history_manager.h"
#include "ui/ui_input_dialog.h"
#include "ui/ui_message_dialog.h"

namespace qelvar::ui {
namespace {

using platform::widgets::WidgetActions;

// An action on the first component of type T on the target; a target without one is reported.
template <class T, class F>
void On(const char* name, F call) {
  // The lambda keeps the pointer, not a copy of the text, so `name` must outlive the registration;
  // the string literals passed below do.
  WidgetActions::Register(name, [name, call](scene::SceneObject& target, const std::string& argument) {
    if (T* component = target.GetComponent<T>()) {
      call(*component, argument);
    } else {
      platform::core::LogWarning(std::string("Action ") + name + ": '" + target.Path() + "' has no such panel");
    }
  });
}

}  // namespace

void RegisterUiComponents() {
  On<UIBase>("Show", [](UIBase& ui, const std::string&) { ui.Show(); });
  On<UIBase>("Hide", [](UIBase& ui, const std::string&) { ui.Hide(); });
  On<UIHistoryManager>("Next", [](UIHistoryManager& h, const std::string& path) {
    // The argument is a path, resolved each time the action runs, so the panel need not exist at
    // registration. A path that finds no object, or an object without a UIBase, passes null to
    // Next.
    scene::SceneObject* panel = h.World().Find(path);
    h.Next(panel ? panel->GetComponent<UIBase>() : nullptr);
  });
  On<UIHistoryManager>("Back", [](UIHistoryManager& h, const std::string&) { h.Back(); });
  On<UIHistoryManager>("Home", [](UIHistoryManager& h, const std::string&) { h.Home(); });
  On<UIHistoryManager>("Open", [](UIHistoryManager& h, const std::string& path) {
    scene::SceneObject* panel = h.World().Find(path);
    h.Open(panel ? panel->GetComponent<UIBase>() : nullptr);
  });
  On<UIMessageDialog>("OnClickYes", [](UIMessageDialog& d, const std::string&) { d.OnClickYes(); });
  On<UIMessageDialog>("OnClickNo", [](UIMessageDialog& d, const std::string&) { d.OnClickNo(); });
  On<UIMessageDialog>("OnClickCancel", [](UIMessageDialog& d, const std::string&) { d.OnClickCancel(); });

  using platform::scene::ComponentRegistry;
  // UIBase is registered itself, so a plain panel needs no subclass of its own.
  ComponentRegistry::Register<UIBase>("UIBase");
  ComponentRegistry::Register<UIAnimatorExtension>("UIAnimatorExtension");
  ComponentRegistry::Register<UIHistoryManager>("UIHistoryManager");
  ComponentRegistry::Register<UIMessageDialog>("UIMessageDialog");
  ComponentRegistry::Register<UIInputDialog>("UIInputDialog");
  ComponentRegistry::Register<UIDraggable>("UIDraggable");
}

}  // namespace qelvar::ui
