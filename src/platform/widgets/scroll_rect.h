#pragma once

#include "platform/scene/component.h"
#include "platform/scene/fwd.h"
#include "platform/scene/object_handle.h"
#include "platform/widgets/fwd.h"
#include "platform/widgets/pointer_handler.h"

namespace qelvar::platform::widgets {

// Shows its `content` child through its own rectangle (clipped), scrolled by dragging or the
// wheel. The offset is in screen pixels, clamped so that the content never leaves a gap.
class ScrollRect : public scene::Component, public PointerHandler {
 public:
  scene::ComponentHandle<RectTransform> content;
  bool horizontal = false;
  bool vertical = true;
  float wheelStep = 40;  // reference pixels per wheel step

  render::Vec2 Offset() const { return offset_; }
  void SetOffset(render::Vec2 offset) { offset_ = offset; }
  // 0 at the top (left), 1 at the bottom (right).
  float VerticalNormalized() const;
  void SetVerticalNormalized(float v);
  // Called by the layout: the largest offsets the content allows.
  void SetLimits(render::Vec2 maxOffset);
  render::Vec2 Limits() const { return limits_; }

  bool WantsDrag() const override { return true; }
  void OnDrag(const PointerEvent& e) override;
  bool OnScroll(const PointerEvent& e) override;
  void Read(scene::JsonReader& reader);

 private:
  void Clamp();
  render::Vec2 offset_;
  render::Vec2 limits_;
  float scale_ = 1;
  friend class Canvas;
};

}  // namespace qelvar::platform::widgets
