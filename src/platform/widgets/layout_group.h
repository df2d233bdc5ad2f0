#pragma once

#include <vector>

#include "platform/render/rect.h"
#include "platform/scene/component.h"
#include "platform/scene/fwd.h"

namespace qelvar::platform::widgets {

struct Padding {
  float left = 0, right = 0, top = 0, bottom = 0;
};

// Places the active children of its object one after another. A child's size along the
// line is its RectTransform's size (reference pixels); across the line it fills the group
// unless controlChildSize is off. With fitContent the group grows to hold its children
// (so a scroll list knows how far it can scroll).
class LayoutGroup : public scene::Component {
 public:
  Padding padding;
  float spacing = 0;
  bool controlChildSize = true;
  bool fitContent = false;

  // The children's rectangles inside `rect` (screen pixels), in child order.
  virtual std::vector<render::Rect> Arrange(const render::Rect& rect, const std::vector<render::Vec2>& childSizes,
                                            float scale) const = 0;
  // The group's size for these children along its growing direction (screen pixels).
  virtual render::Vec2 ContentSize(const render::Rect& rect, const std::vector<render::Vec2>& childSizes,
                                   float scale) const = 0;

 protected:
  void ReadLayout(scene::JsonReader& reader);
};

class VerticalLayoutGroup : public LayoutGroup {
 public:
  std::vector<render::Rect> Arrange(const render::Rect& rect, const std::vector<render::Vec2>& sizes,
                                    float scale) const override;
  render::Vec2 ContentSize(const render::Rect& rect, const std::vector<render::Vec2>& sizes,
                           float scale) const override;
  void Read(scene::JsonReader& reader) { ReadLayout(reader); }
};

class HorizontalLayoutGroup : public LayoutGroup {
 public:
  std::vector<render::Rect> Arrange(const render::Rect& rect, const std::vector<render::Vec2>& sizes,
                                    float scale) const override;
  render::Vec2 ContentSize(const render::Rect& rect, const std::vector<render::Vec2>& sizes,
                           float scale) const override;
  void Read(scene::JsonReader& reader) { ReadLayout(reader); }
};

// Fixed cells in rows (left to right, then down); columns 0 fits as many as the width holds.
class GridLayoutGroup : public LayoutGroup {
 public:
  render::Vec2 cellSize{100, 100};
  render::Vec2 cellSpacing{0, 0};
  int columns = 0;

  int ColumnCount(const render::Rect& rect, float scale) const;
  std::vector<render::Rect> Arrange(const render::Rect& rect, const std::vector<render::Vec2>& sizes,
                                    float scale) const override;
  render::Vec2 ContentSize(const render::Rect& rect, const std::vector<render::Vec2>& sizes,
                           float scale) const override;
  void Read(scene::JsonReader& reader);
};

}  // namespace qelvar::platform::widgets
