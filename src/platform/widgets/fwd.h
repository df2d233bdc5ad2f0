#pragma once
// The types of platform/widgets, named for headers that only point at them.

namespace qelvar::platform::widgets {

class Button;
class Canvas;
class CanvasGroup;
class Graphic;
class Image;
class InputField;
class LayoutGroup;
class RectTransform;
class ScrollRect;
class Selectable;
class Slider;
class Text;
class Toggle;
class ToggleGroup;
class WidgetSystem;

}  // namespace qelvar::platform::widgets
