#pragma once

#include <string>

#include "platform/render/renderer.h"
#include "platform/widgets/graphic.h"

namespace qelvar::platform::widgets {

// A picture (asset id) or, without one, a plain rectangle of its colour; with fill for gauges.
class Image : public Graphic {
 public:
  std::string image;
  bool filled = false;
  render::FillMethod fillMethod = render::FillMethod::Horizontal;
  float fillAmount = 1;
  bool fillFromEnd = false;
  bool preserveAspect = false;
  bool flipX = false;
  float cornerRadius = 0;  // reference pixels; rounds a plain rectangle (no picture, no fill)

  void DrawWidget(const GraphicDrawContext& context) override;
  void Read(scene::JsonReader& reader);
};

// A frame drawn along the widget's rectangle, inside it; the pointer goes through it.
class Outline : public Graphic {
 public:
  Outline() { raycastTarget = false; }
  float thickness = 2;     // reference pixels
  float cornerRadius = 0;  // reference pixels

  void DrawWidget(const GraphicDrawContext& context) override;
  void Read(scene::JsonReader& reader);
};

}  // namespace qelvar::platform::widgets
