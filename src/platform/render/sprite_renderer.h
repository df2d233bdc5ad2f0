#pragma once

#include <string>

#include "platform/render/color.h"
#include "platform/render/render_target.h"
#include "platform/render/renderer.h"
#include "platform/scene/component.h"
#include "platform/scene/fwd.h"

namespace qelvar::platform::render {

// A picture standing at its object's position (its bottom centre on the point), sized in world units.
class SpriteRenderer : public scene::Component, public DepthDrawable {
 public:
  std::string image;
  float width = 1, height = 1;  // world units, times the object's scale
  ImageStyle style;
  bool flipX = false;  // set by code (facing); mirrors on top of the authored style

  void Draw(scene::DrawTarget& target) override;
  float DepthFrom(const scene::CameraView& view) const override;
  // The screen rectangle it was last drawn in (zero when off screen).
  const Rect& ScreenRect() const { return screenRect_; }

  void Read(scene::JsonReader& reader);

 private:
  Rect screenRect_;
};

}  // namespace qelvar::platform::render
