#pragma once

#include <string>

#include "platform/render/renderer.h"
#include "platform/widgets/graphic.h"

namespace qelvar::platform::widgets {

// A text label. The font size is in reference pixels and scales with the canvas.
class Text : public Graphic {
 public:
  Text() { raycastTarget = false; }

  std::string text;
  int fontSize = 18;
  render::TextAlign align = render::TextAlign::Left;
  render::TextVAlign valign = render::TextVAlign::Middle;
  bool bold = false;
  bool wrap = false;

  void SetText(std::string value) { text = std::move(value); }
  const std::string& GetText() const { return text; }

  void DrawWidget(const GraphicDrawContext& context) override;
  void Read(scene::JsonReader& reader);
};

}  // namespace qelvar::platform::widgets
