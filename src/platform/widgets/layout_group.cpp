/*
 * Computes child rectangles and content sizes for vertical, horizontal and grid groups. Padding,
 * spacing and child sizes are in reference pixels and get multiplied by the scale, whereas the
 * incoming rectangle and the results are in screen pixels. Arrange and ContentSize are separate
 * sums over the same numbers, so a change to the spacing rule in one must be made in the other.
 * Neither changes the group or its children.
 */
#include "platform/widgets/layout_group.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/json_reader.h"

namespace qelvar::platform::widgets {

using render::Rect;
using render::Vec2;

void LayoutGroup::ReadLayout(scene::JsonReader& reader) {
  // The shorthand comes first so that single sides can override it: padding 8 with paddingLeft 20
  // gives 20 on the left and 8 elsewhere.
  if (reader.Has("padding")) {
    float all = reader.Float("padding");
    padding = {all, all, all, all};
  }
  padding.left = reader.Float("paddingLeft", padding.left);
  padding.right = reader.Float("paddingRight", padding.right);
  padding.top = reader.Float("paddingTop", padding.top);
  padding.bottom = reader.Float("paddingBottom", padding.bottom);
  spacing = reader.Float("spacing", spacing);
  controlChildSize = reader.Bool("controlChildSize", controlChildSize);
  fitContent = reader.Bool("fitContent", fitContent);
}

std::vector<Rect> VerticalLayoutGroup::Arrange(const Rect& rect, const std::vector<Vec2>& sizes,
                                               float scale) const {
  std::vector<Rect> out;
  float x = rect.x + padding.left * scale, y = rect.y + padding.top * scale;
  float inner = rect.w - (padding.left + padding.right) * scale;
  for (const Vec2& s : sizes) {
    float w = controlChildSize ? inner : s.x * scale;
    out.push_back({x, y, w, s.y * scale});
    // With top padding 10, spacing 5 and scale 2, children 20 and 30 high start 20 and 70 pixels
    // below the top of the rectangle.
    y += (s.y + spacing) * scale;
  }
  return out;
}

Vec2 VerticalLayoutGroup::ContentSize(const Rect& rect, const std::vector<Vec2>& sizes, float scale) const {
  float h = padding.top + padding.bottom;
  for (const Vec2& s : sizes) h += s.y;
  // Spacing lies only between children. The empty check matters because size() is unsigned and 0 -
  // 1 would wrap to a huge number.
  if (!sizes.empty()) h += spacing * static_cast<float>(sizes.size() - 1);
  return {rect.w, h * scale};
}

std::vector<Rect> HorizontalLayoutGroup::Arrange(const Rect& rect, const std::vector<Vec2>& sizes,
                                                 float scale) const {
  std::vector<Rect> out;
  float x = rect.x + padding.left * scale, y = rect.y + padding.top * scale;
  float inner = rect.h - (padding.top + padding.bottom) * scale;
  for (const Vec2& s : sizes) {
    float h = controlChildSize ? inner : s.y * scale;
    out.push_back({x, y, s.x * scale, h});
    x += (s.x + spacing) * scale;
  }
  return out;
}

Vec2 HorizontalLayoutGroup::ContentSize(const Rect& rect, const std::vector<Vec2>& sizes, float scale) const {
  float w = padding.left + padding.right;
  for (const Vec2& s : sizes) w += s.x;
  if (!sizes.empty()) w += spacing * static_cast<float>(sizes.size() - 1);
  // Only the width follows the children; the height is passed through from the rectangle.
  return {w * scale, rect.h};
}

int GridLayoutGroup::ColumnCount(const Rect& rect, float scale) const {
  if (columns > 0) return columns;
  // Converts the width back to reference pixels to match cellSize; the lower bound on scale avoids
  // dividing by zero.
  float inner = rect.w / std::max(scale, 1e-6f) - padding.left - padding.right;
  float step = cellSize.x + cellSpacing.x;
  if (step <= 0) return 1;
  // The last column needs no spacing after it, so one spacing is added before dividing: an inner
  // width of 320 with cells of 100 and spacing 10 gives 330 / 110 = 3. The result is at least 1,
  // which Arrange and ContentSize rely on when dividing by it.
  return std::max(1, static_cast<int>(std::floor((inner + cellSpacing.x) / step)));
}

std::vector<Rect> GridLayoutGroup::Arrange(const Rect& rect, const std::vector<Vec2>& sizes, float scale) const {
  std::vector<Rect> out;
  int cols = ColumnCount(rect, scale);
  // Only the number of sizes counts here, as cells are fixed. With 3 columns, child 4 lands in
  // column 1, row 1.
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    int col = static_cast<int>(i) % cols, row = static_cast<int>(i) / cols;
    out.push_back({rect.x + (padding.left + col * (cellSize.x + cellSpacing.x)) * scale,
                   rect.y + (padding.top + row * (cellSize.y + cellSpacing.y)) * scale, cellSize.x * scale,
                   cellSize.y * scale});
  }
  return out;
}

Vec2 GridLayoutGroup::ContentSize(const Rect& rect, const std::vector<Vec2>& sizes, float scale) const {
  int cols = ColumnCount(rect, scale);
  // Rounds up, so a part-filled row counts: 7 children in 3 columns make 9 / 3 = 3 rows.
  int rows = sizes.empty() ? 0 : (static_cast<int>(sizes.size()) + cols - 1) / cols;
  float h = padding.top + padding.bottom + rows * cellSize.y + std::max(0, rows - 1) * cellSpacing.y;
  return {rect.w, h * scale};
}

void GridLayoutGroup::Read(scene::JsonReader& reader) {
  ReadLayout(reader);
  cellSize = reader.Vector2("cellSize", cellSize);
  cellSpacing = reader.Vector2("cellSpacing", cellSpacing);
  columns = reader.Int("columns", columns);
}

}  // namespace qelvar::platform::widgets
