#pragma once

#include "platform/render/rect.h"
#include "platform/scene/component.h"
#include "platform/scene/fwd.h"

namespace qelvar::platform::widgets {

using render::Rect;
using render::Vec2;

// Where a widget lies inside its parent's rectangle. Anchors and pivot are fractions of the
// parent (0, 0 top-left; 1, 1 bottom-right); sizes and offsets are in the canvas's reference
// pixels and scale with the window. The object's local scale (x, y) scales the rectangle about
// its pivot. A widget object without one fills its parent.
class RectTransform : public scene::Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 sizeDelta{100, 100};
  Vec2 anchoredPosition{0, 0};
  bool ignoreLayout = false;  // a layout group leaves this child where its anchors put it

  Rect Compute(const Rect& parent, float scale) const;
  // The rectangle of the last layout, in screen pixels.
  const Rect& ScreenRect() const { return screenRect_; }
  void SetScreenRect(const Rect& rect) { screenRect_ = rect; }
  // Moves the widget so that its top-left corner lands on `topLeft` (screen pixels).
  void MoveScreenTopLeftTo(Vec2 topLeft, float scale);
  // Moves the widget so that its pivot lands on `point` (a stat bar over a character, say).
  void MovePivotTo(Vec2 point, float scale);

  // "stretch" shorthand in files: anchors 0..1 and sizeDelta 0.
  void Stretch();
  void Read(scene::JsonReader& reader);

 private:
  Rect screenRect_;
};

// The screen rectangle of an object: its RectTransform's, else its nearest ancestor's.
Rect ScreenRectOf(const scene::SceneObject& object);

// The scale of the canvas above the object (reference pixels to screen pixels); 1 without one.
float CanvasScaleOf(const scene::SceneObject& object);

// Draws the object after its siblings (on top) and hit-tests it before them.
void SetAsLastSibling(scene::SceneObject& object);

}  // namespace qelvar::platform::widgets
