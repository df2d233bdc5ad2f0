#pragma once

#include "platform/render/color.h"
#include "platform/render/fwd.h"
#include "platform/render/rect.h"
#include "platform/scene/component.h"
#include "platform/scene/fwd.h"

namespace qelvar::platform::widgets {

using render::Color;

// What a widget draws with: its rectangle, the alpha of the canvas groups above it, and the
// tint of a selectable that uses it as its target.
struct GraphicDrawContext {
  render::Renderer& renderer;
  render::Rect rect;
  float alpha = 1;
  float scale = 1;  // canvas scale: reference pixels to screen pixels
};

// A drawable element of a screen: it has a colour and the component's enabled flag, and
// it is what the pointer hits (when raycastTarget is set).
class Graphic : public scene::Component {
 public:
  Color color = Color::White();
  bool raycastTarget = true;
  // Set by a selectable that targets this graphic (hover, pressed, disabled).
  Color stateTint = Color::White();

  virtual void DrawWidget(const GraphicDrawContext& context) = 0;

  Color EffectiveColor(float groupAlpha) const { return (color * stateTint).WithAlpha(groupAlpha); }

 protected:
  void ReadGraphic(scene::JsonReader& reader);
};

}  // namespace qelvar::platform::widgets
