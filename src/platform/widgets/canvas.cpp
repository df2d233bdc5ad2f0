/*
 * Lays out, draws and hit-tests the tree of widgets below a canvas. Draw first runs Layout, which
 * works out the scale and walks down the tree, giving each active object with a RectTransform its
 * screen rectangle. DrawObject and RaycastObject then take their rectangles from ScreenRectOf, so
 * they depend on a layout having run. Drawing goes from parent to child and from first to last
 * sibling, and the hit test goes the opposite way, so that what is on top is hit first. All the
 * walks skip inactive objects together with everything below them.
 */
#include "platform/widgets/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/render/render_target.h"
#include "platform/render/renderer.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/canvas_group.h"
#include "platform/widgets/graphic.h"
#include "platform/widgets/image.h"
#include "platform/widgets/input_field.h"
#include "platform/widgets/layout_group.h"
#include "platform/widgets/rect_transform.h"
#include "platform/widgets/scroll_rect.h"
#include "platform/widgets/selectable.h"
#include "platform/widgets/text.h"
#include "platform/widgets/widget_system.h"

namespace qelvar::platform::widgets {
namespace {

using render::Rect;
using render::Vec2;
using scene::SceneObject;

// Takes the first enabled component of the type, so a disabled one does not hide an enabled one
// after it. Null when there is none.
template <class T>
T* Enabled(const SceneObject& o) {
  for (T* t : o.GetComponents<T>())
    if (t->enabled) return t;
  return nullptr;
}

// The size is not yet multiplied by the canvas scale, which the layout group receives separately.
// A 200 x 40 child with a local scale of 0.5 counts as 100 x 20.
Vec2 PreferredSize(const SceneObject& child) {
  if (auto* rt = child.GetComponent<RectTransform>()) {
    scene::Vec3 s = child.Local().scale;
    return {rt->sizeDelta.x * s.x, rt->sizeDelta.y * s.y};
  }
  return {100, 100};
}

bool TakesPartInLayout(const SceneObject& child) {
  if (!child.ActiveSelf()) return false;
  auto* rt = child.GetComponent<RectTransform>();
  return !rt || !rt->ignoreLayout;
}

// LayoutChildren matches the arranged rectangles to children by position, so both must use
// TakesPartInLayout and the same child order.
std::vector<Vec2> LayoutSizes(const SceneObject& object) {
  std::vector<Vec2> sizes;
  for (SceneObject* child : object.Children())
    if (TakesPartInLayout(*child)) sizes.push_back(PreferredSize(*child));
  return sizes;
}

// A group with fitContent grows its own rectangle to its children, keeping its top-left corner.
Rect FitToContent(const SceneObject& object, Rect rect, float scale) {
  auto* group = Enabled<LayoutGroup>(object);
  if (!group || !group->fitContent) return rect;
  Vec2 size = group->ContentSize(rect, LayoutSizes(object), scale);
  // Only one side grows: the width for a horizontal group, the height for any other.
  if (dynamic_cast<HorizontalLayoutGroup*>(group)) {
    rect.w = size.x;
  } else {
    rect.h = size.y;
  }
  return rect;
}

}  // namespace

render::Color FocusColor() { return {255, 200, 40, 255}; }

void Canvas::Awake() { WidgetSystem::Of(World()); }

void Canvas::Layout(Vec2 screen) {
  rootRect_ = {0, 0, screen.x, screen.y};
  // Stays 1 for ConstantPixelSize and when a screen or reference side is not positive, which also
  // keeps zero out of the division and the logarithm.
  scale_ = 1;
  if (scaleMode == ScaleMode::ScaleWithScreenSize && referenceResolution.x > 0 && referenceResolution.y > 0 &&
      screen.x > 0 && screen.y > 0) {
    // Between the width and the height ratio, on a log scale so that halving and doubling balance.
    float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // With a reference of 1280 x 720, a screen of 2560 x 360 and a match of 0.5, lw is 1 and lh is
    // -1, so the scale is 2^0 = 1. A plain mean of the ratios 2 and 0.5 would give 1.25.
    float lw = std::log2(screen.x / referenceResolution.x), lh = std::log2(screen.y / referenceResolution.y);
    scale_ = std::exp2(lw + (lh - lw) * m);
  }
  if (auto* rt = Object().GetComponent<RectTransform>()) rt->SetScreenRect(rootRect_);
  LayoutChildren(Object(), rootRect_);
}

// The rectangle is fitted before it is stored and handed down, so the children are placed inside
// the grown one. This method and LayoutChildren call each other down the tree.
void Canvas::LayoutObject(SceneObject& object, const Rect& given) {
  Rect rect = FitToContent(object, given, scale_);
  if (auto* rt = object.GetComponent<RectTransform>()) rt->SetScreenRect(rect);
  LayoutChildren(object, rect);
}

void Canvas::LayoutChildren(SceneObject& object, const Rect& rect) {
  auto children = object.Children();
  std::vector<Rect> arranged;
  auto* group = Enabled<LayoutGroup>(object);
  if (group) arranged = group->Arrange(rect, LayoutSizes(object), scale_);
  auto* scroll = Enabled<ScrollRect>(object);
  std::size_t next = 0;
  for (SceneObject* child : children) {
    if (!child->ActiveSelf()) continue;
    auto* rt = child->GetComponent<RectTransform>();
    Rect childRect = rt ? rt->Compute(rect, scale_) : rect;
    // The index moves only for children that take part: if the second of three ignores the layout,
    // the third gets arranged[1]. Children left out, or beyond the arranged list, keep their own
    // computed rectangle.
    if (group && TakesPartInLayout(*child) && next < arranged.size()) childRect = arranged[next++];
    // The content is fitted here only to learn how far it exceeds the view: 800 high in a view of
    // 300 gives a limit of 500, and shorter content gives 0. The unfitted rectangle is then
    // shifted by the offset, and LayoutObject fits it again at its new place.
    if (scroll && scroll->content.Get() && &scroll->content.Get()->Object() == child) {
      Rect fitted = FitToContent(*child, childRect, scale_);
      scroll->scale_ = scale_;
      scroll->SetLimits({std::max(0.0f, fitted.w - rect.w), std::max(0.0f, fitted.h - rect.h)});
      childRect.x -= scroll->horizontal ? scroll->Offset().x : 0;
      childRect.y -= scroll->vertical ? scroll->Offset().y : 0;
    }
    LayoutObject(*child, childRect);
  }
}

namespace {

// One state is shared by the whole walk, so each clip pushed must be popped again before the walk
// leaves that object. Alpha is passed by value instead, because it must not leak from one branch
// to the next.
struct DrawState {
  render::Renderer& renderer;
  float scale;
  Selectable* focused;
  std::vector<Rect> clips;  // the scroll views drawn through, innermost last
};

// The comparisons are strict, so a row that ends exactly where the view begins does not overlap
// it.
bool Overlaps(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

void DrawCaret(DrawState& s, InputField& field, float alpha) {
  Text* text = field.textComponent.Get();
  if (!text) return;
  Rect r = ScreenRectOf(text->Object());
  int size = std::max(1, static_cast<int>(std::lround(text->fontSize * s.scale)));
  std::string shown = field.DisplayText();
  std::string before = shown.substr(0, Utf8Offset(shown, field.Caret()));
  float full = s.renderer.MeasureText(shown, size, text->bold).x;
  float x = r.x + s.renderer.MeasureText(before, size, text->bold).x;
  // x already includes the text before the caret. For a box 200 wide, text 80 wide and 30 of it
  // before the caret, the caret stands 30 + 60 = 90 from the left when centred, and 30 + 120 = 150
  // when right-aligned.
  if (text->align == render::TextAlign::Center) x += (r.w - full) / 2;
  if (text->align == render::TextAlign::Right) x += r.w - full;
  float h = static_cast<float>(size) * 1.2f;
  s.renderer.FillRect({x, r.y + (r.h - h) / 2, std::max(1.0f, s.scale * 2), h}, text->color.WithAlpha(alpha));
}

// Group alphas multiply on the way down: 0.5 inside 0.5 draws at 0.25, and at 0 the whole subtree
// is skipped. An object's own graphics come first, then its children, then the focus ring and
// caret on top.
void DrawObject(DrawState& s, SceneObject& object, float alpha) {
  if (!object.ActiveSelf()) return;
  for (auto* group : object.GetComponents<CanvasGroup>())
    if (group->enabled) alpha *= std::clamp(group->alpha, 0.0f, 1.0f);
  if (alpha <= 0) return;
  Rect rect = ScreenRectOf(object);
  // A row scrolled out of its list is not drawn at all (long lists stay cheap).
  if (!s.clips.empty() && object.GetComponent<RectTransform>() && !Overlaps(rect, s.clips.back())) return;
  for (auto* graphic : object.GetComponents<Graphic>())
    if (graphic->enabled) graphic->DrawWidget({s.renderer, rect, alpha, s.scale});
  auto* scroll = Enabled<ScrollRect>(object);
  if (scroll) {
    s.renderer.PushClip(rect);
    // A nested view keeps only its part inside the outer one, so rows are tested against what can
    // really be seen.
    s.clips.push_back(s.clips.empty() ? rect : rect.Intersect(s.clips.back()));
  }
  for (SceneObject* child : object.Children()) DrawObject(s, *child, alpha);
  // Popped before the focus ring is drawn, because the ring lies 2 pixels outside the rectangle
  // and this view's own clip would cut it off.
  if (scroll) {
    s.renderer.PopClip();
    s.clips.pop_back();
  }
  if (s.focused && &s.focused->Object() == &object) {
    // The ring follows a rounded widget's corners.
    float radius = 0;
    if (auto* image = object.GetComponent<Image>()) radius = image->cornerRadius * s.scale;
    s.renderer.DrawRoundedOutline({rect.x - 2, rect.y - 2, rect.w + 4, rect.h + 4}, FocusColor().WithAlpha(alpha),
                                  std::max(1.0f, 2 * s.scale), radius > 0 ? radius + 2 : 0);
    if (auto* field = dynamic_cast<InputField*>(s.focused)) DrawCaret(s, *field, alpha);
  }
}

// Children are tried before the object's own graphics, both from last to first. A group that does
// not block raycasts removes its whole subtree from the test. Alpha plays no part, so a group
// faded to 0 can still be hit.
Graphic* RaycastObject(SceneObject& object, Vec2 p) {
  if (!object.ActiveSelf()) return nullptr;
  for (auto* group : object.GetComponents<CanvasGroup>())
    if (group->enabled && !group->blocksRaycasts) return nullptr;
  Rect rect = ScreenRectOf(object);
  bool clips = Enabled<ScrollRect>(object) != nullptr;
  // Children scrolled out of a view cannot be hit. Without a scroll view they are tried even when
  // the point lies outside their parent, since they may reach beyond it.
  if (!clips || rect.Contains(p)) {
    auto children = object.Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if (Graphic* hit = RaycastObject(**it, p)) return hit;
  }
  auto graphics = object.GetComponents<Graphic>();
  for (auto it = graphics.rbegin(); it != graphics.rend(); ++it)
    if ((*it)->enabled && (*it)->raycastTarget && rect.Contains(p)) return *it;
  return nullptr;
}

// A parent comes before its children. Clipping is not looked at, so widgets scrolled out of view
// are collected too.
void Collect(SceneObject& object, std::vector<Selectable*>& out) {
  if (!object.ActiveSelf()) return;
  for (auto* s : object.GetComponents<Selectable>())
    if (s->enabled && s->navigable && s->IsInteractable()) out.push_back(s);
  for (SceneObject* child : object.Children()) Collect(*child, out);
}

}  // namespace

void Canvas::Draw(scene::DrawTarget& base) {
  auto* target = dynamic_cast<render::RenderTarget*>(&base);
  if (!target) return;
  WidgetSystem& system = WidgetSystem::Of(World());
  system.SetScreenSize(target->ScreenSize());
  // Runs on every draw, so changed sizes, children and scroll offsets show in the same frame. It
  // also sets the scale_ that the state below passes on.
  Layout(target->ScreenSize());
  DrawState state{target->GetRenderer(), scale_, system.Focused(), {}};
  DrawObject(state, Object(), 1);
}

Graphic* Canvas::Raycast(Vec2 point) const { return RaycastObject(Object(), point); }

void Canvas::CollectSelectables(std::vector<Selectable*>& out) const { Collect(Object(), out); }

void Canvas::Read(scene::JsonReader& reader) {
  // A missing mode counts as ScaleWithScreenSize, which needs no assignment because it is the
  // member's initial value. An unknown one is reported and leaves scaleMode as it was.
  std::string mode = reader.String("scaleMode", "ScaleWithScreenSize");
  if (mode == "ConstantPixelSize") {
    scaleMode = ScaleMode::ConstantPixelSize;
  } else if (mode != "ScaleWithScreenSize") {
    reader.Error("scaleMode", "unknown value '" + mode + "'");
  }
  referenceResolution = reader.Vector2("referenceResolution", referenceResolution);
  matchWidthOrHeight = reader.Float("matchWidthOrHeight", matchWidthOrHeight);
  sortOrder = reader.Int("sortOrder", sortOrder);
}

}  // namespace qelvar::platform::widgets
