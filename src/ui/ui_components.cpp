#include "ui/ui_components.h"

#include "platform/scene/component_registry.h"
#include "ui/ui_animator_extension.h"
#include "ui/ui_base.h"
#include "ui/ui_draggable.h"
#include "ui/ui_history_manager.h"
#include "ui/ui_input_dialog.h"
#include "ui/ui_message_dialog.h"

namespace qelvar::ui {

void RegisterUiComponents() {
  using platform::scene::ComponentRegistry;
  ComponentRegistry::Register<UIBase>("UIBase");
  ComponentRegistry::Register<UIAnimatorExtension>("UIAnimatorExtension");
  ComponentRegistry::Register<UIHistoryManager>("UIHistoryManager");
  ComponentRegistry::Register<UIMessageDialog>("UIMessageDialog");
  ComponentRegistry::Register<UIInputDialog>("UIInputDialog");
  ComponentRegistry::Register<UIDraggable>("UIDraggable");
}

}  // namespace qelvar::ui
