#pragma once

#include <vector>

#include "platform/render/color.h"
#include "platform/render/rect.h"
#include "platform/scene/component.h"
#include "platform/scene/drawable.h"
#include "platform/scene/fwd.h"
#include "platform/widgets/fwd.h"

namespace qelvar::platform::widgets {

// The root of a screen: it lays out, draws and hit-tests the widgets below it, in child order
// (later siblings on top). Sizes are authored for the reference resolution and scale with the
// window: by width, by height, or between (matchWidthOrHeight 0 = width, 1 = height).
class Canvas : public scene::Component, public scene::Drawable {
 public:
  enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
  ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
  render::Vec2 referenceResolution{1280, 720};
  float matchWidthOrHeight = 0.5f;
  int sortOrder = 0;  // higher canvases are drawn over lower ones and hit first

  float ScaleFactor() const { return scale_; }
  // Makes sure the world has its widget system, which takes the input for the canvases.
  void Awake() override;
  // Lays out every widget below for a screen of this size.
  void Layout(render::Vec2 screenSize);
  int DrawLayer() const override { return 1000 + sortOrder; }
  void Draw(scene::DrawTarget& target) override;
  void Read(scene::JsonReader& reader);

  // The hit-testable graphic under a point, top-most first; null when none.
  Graphic* Raycast(render::Vec2 point) const;
  // Focusable widgets in navigation (child) order.
  void CollectSelectables(std::vector<Selectable*>& out) const;

 private:
  void LayoutObject(scene::SceneObject& object, const render::Rect& rect);
  void LayoutChildren(scene::SceneObject& object, const render::Rect& rect);
  render::Rect rootRect_;
  float scale_ = 1;
};

// Draw helpers shared with widgets that draw their own extras.
render::Color FocusColor();

}  // namespace qelvar::platform::widgets
