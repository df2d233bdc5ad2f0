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

  void DrawWidget(const GraphicDrawContext& context) override;
  void Read(scene::JsonReader& reader);
};

}  // namespace qelvar::platform::widgets
