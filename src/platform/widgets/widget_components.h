#pragma once

namespace qelvar::platform::widgets {

// Registers the widget types for screen files: "Canvas", "RectTransform", "Image", "Outline", "Text",
// "Button", "Toggle", "ToggleGroup", "InputField", "Slider", "CanvasGroup", "VerticalLayout",
// "HorizontalLayout", "GridLayout", "ScrollRect". Idempotent.
void RegisterWidgetComponents();

}  // namespace qelvar::platform::widgets
