#pragma once

#include "platform/scene/vec3.h"

namespace qelvar::platform::render {

using scene::Vec2;

// Screen rectangle in pixels: x to the right, y down, (x, y) the top-left corner.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;

  constexpr bool Contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
  constexpr Vec2 Center() const { return {x + w / 2, y + h / 2}; }
  constexpr Rect Intersect(const Rect& o) const {
    float l = x > o.x ? x : o.x, t = y > o.y ? y : o.y;
    float r = x + w < o.x + o.w ? x + w : o.x + o.w, b = y + h < o.y + o.h ? y + h : o.y + o.h;
    return {l, t, r > l ? r - l : 0, b > t ? b - t : 0};
  }
  constexpr bool operator==(const Rect&) const = default;
};

}  // namespace qelvar::platform::render
