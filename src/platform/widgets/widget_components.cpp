/*
 * Ties the type names used in screen files to the widget classes that they create. It needs to run
 * before a screen file that uses these names is loaded.
 */
#include "platform/widgets/widget_components.h"

#include "platform/scene/component_registry.h"
#include "platform/widgets/button.h"
#include "platform/widgets/canvas.h"
#include "platform/widgets/canvas_group.h"
#include "platform/widgets/image.h"
#include "platform/widgets/input_field.h"
#include "platform/widgets/layout_group.h"
#include "platform/widgets/rect_transform.h"
#include "platform/widgets/scroll_rect.h"
#include "platform/widgets/slider.h"
#include "platform/widgets/text.h"
#include "platform/widgets/toggle.h"
#include "platform/widgets/toggle_group.h"

namespace qelvar::platform::widgets {

// The strings are part of the file format: renaming a class is harmless, but changing its string
// breaks the files that use it. A new widget type needs a line here before files can name it.
void RegisterWidgetComponents() {
  using scene::ComponentRegistry;
  ComponentRegistry::Register<Canvas>("Canvas");
  ComponentRegistry::Register<RectTransform>("RectTransform");
  ComponentRegistry::Register<Image>("Image");
  ComponentRegistry::Register<Outline>("Outline");
  ComponentRegistry::Register<Text>("Text");
  ComponentRegistry::Register<Button>("Button");
  ComponentRegistry::Register<Toggle>("Toggle");
  ComponentRegistry::Register<ToggleGroup>("ToggleGroup");
  ComponentRegistry::Register<InputField>("InputField");
  ComponentRegistry::Register<Slider>("Slider");
  ComponentRegistry::Register<CanvasGroup>("CanvasGroup");
  // The three layout groups are registered without the "Group" of their class names.
  ComponentRegistry::Register<VerticalLayoutGroup>("VerticalLayout");
  ComponentRegistry::Register<HorizontalLayoutGroup>("HorizontalLayout");
  ComponentRegistry::Register<GridLayoutGroup>("GridLayout");
  ComponentRegistry::Register<ScrollRect>("ScrollRect");
}

}  // namespace qelvar::platform::widgets
