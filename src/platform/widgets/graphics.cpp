/*
 * Turns widget components into renderer calls, and folds the canvas groups above an object into
 * one alpha and two yes/no answers. Drawing takes its rectangle, group alpha and canvas scale from
 * the context, and lengths in reference pixels are multiplied by that scale at draw time. The Read
 * methods overwrite fields from JSON, handing the current value over as the fallback. The group
 * queries walk the parent chain afresh on each call, so nothing is cached between them.
 */
#include <algorithm>
#include <cmath>

#include "platform/render/style_reader.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/widgets/canvas_group.h"
#include "platform/widgets/image.h"
#include "platform/widgets/text.h"

namespace qelvar::platform::widgets {

void Graphic::ReadGraphic(scene::JsonReader& reader) {
  color = render::ReadColor(reader, "color", color);
  raycastTarget = reader.Bool("raycastTarget", raycastTarget);
}

void Image::DrawWidget(const GraphicDrawContext& ctx) {
  Color c = EffectiveColor(ctx.alpha);
  // With no picture, a fill that is off or already full draws the whole rectangle, and this is the
  // one path that uses cornerRadius. A partial fill goes on to the branches below.
  if (image.empty()) {
    if (!filled || fillAmount >= 1) {
      ctx.renderer.FillRoundedRect(ctx.rect, c, cornerRadius * ctx.scale);
      return;
    }
  }
  render::ImageStyle style;
  style.tint = c;
  style.filled = filled;
  style.fillMethod = fillMethod;
  style.fillAmount = fillAmount;
  style.fillFromEnd = fillFromEnd;
  style.preserveAspect = preserveAspect;
  style.flipX = flipX;
  // Reached without a picture only when filled is set and fillAmount is below 1, so a radial gauge
  // at 1 was already drawn as a plain rectangle above.
  if (image.empty() && fillMethod == render::FillMethod::Radial) {
    ctx.renderer.FillRadial(ctx.rect, c, fillAmount, fillFromEnd);
    return;
  }
  if (image.empty()) {
    // A plain filled bar: the filled share of the rectangle.
    float a = std::clamp(fillAmount, 0.0f, 1.0f);
    render::Rect r = ctx.rect;
    if (fillMethod == render::FillMethod::Vertical) {
      r.h *= a;
      // y grows downwards, so a vertical bar rises from the bottom unless fillFromEnd is set. With
      // y 10, h 100 and a fill of 0.25, the height is 25 and y becomes 85.
      if (!fillFromEnd) r.y = ctx.rect.y + ctx.rect.h - r.h;
    } else {
      r.w *= a;
      if (fillFromEnd) r.x = ctx.rect.x + ctx.rect.w - r.w;
    }
    ctx.renderer.FillRect(r, c);
    return;
  }
  ctx.renderer.DrawImage(image, ctx.rect, style);
}

void Image::Read(scene::JsonReader& reader) {
  ReadGraphic(reader);
  image = reader.String("image", image);
  // The shared style reader works on an ImageStyle, so the fields go into a temporary one and come
  // back afterwards. The tint is not copied back: color keeps what ReadGraphic gave it.
  render::ImageStyle style;
  style.filled = filled;
  style.fillMethod = fillMethod;
  style.fillAmount = fillAmount;
  style.fillFromEnd = fillFromEnd;
  style.preserveAspect = preserveAspect;
  style.tint = color;
  render::ReadImageStyle(reader, style);
  filled = style.filled;
  fillMethod = style.fillMethod;
  fillAmount = style.fillAmount;
  fillFromEnd = style.fillFromEnd;
  preserveAspect = style.preserveAspect;
  flipX = style.flipX;
  cornerRadius = reader.Float("cornerRadius", cornerRadius);
}

void Outline::DrawWidget(const GraphicDrawContext& ctx) {
  // The line never gets thinner than one screen pixel: a thickness of 2 at scale 0.25 would be 0.5
  // and is drawn as 1.
  ctx.renderer.DrawRoundedOutline(ctx.rect, EffectiveColor(ctx.alpha), std::max(1.0f, thickness * ctx.scale),
                                  cornerRadius * ctx.scale);
}

void Outline::Read(scene::JsonReader& reader) {
  ReadGraphic(reader);
  thickness = reader.Float("thickness", thickness);
  cornerRadius = reader.Float("cornerRadius", cornerRadius);
}

void Text::DrawWidget(const GraphicDrawContext& ctx) {
  render::TextStyle style;
  // Font sizes are whole pixels, rounded after scaling and at least 1, so a tiny canvas scale
  // cannot ask for size 0.
  style.size = std::max(1, static_cast<int>(std::lround(fontSize * ctx.scale)));
  style.color = EffectiveColor(ctx.alpha);
  style.align = align;
  style.valign = valign;
  style.bold = bold;
  style.wrap = wrap;
  ctx.renderer.DrawText(text, ctx.rect, style);
}

void Text::Read(scene::JsonReader& reader) {
  ReadGraphic(reader);
  text = reader.String("text", text);
  render::TextStyle style;
  style.size = fontSize;
  style.color = color;
  style.align = align;
  style.valign = valign;
  style.bold = bold;
  style.wrap = wrap;
  render::ReadTextStyle(reader, style);
  fontSize = style.size;
  align = style.align;
  valign = style.valign;
  bold = style.bold;
  wrap = style.wrap;
}

void CanvasGroup::Read(scene::JsonReader& reader) {
  alpha = reader.Float("alpha", alpha);
  interactable = reader.Bool("interactable", interactable);
  blocksRaycasts = reader.Bool("blocksRaycasts", blocksRaycasts);
}

float GroupAlpha(const scene::SceneObject& object) {
  float a = 1;
  for (const scene::SceneObject* o = &object; o; o = o->Parent())
    for (auto* g : o->GetComponents<CanvasGroup>())
      if (g->enabled) a *= std::clamp(g->alpha, 0.0f, 1.0f);
  return a;
}

// One enabled group that says no settles it; a nested group cannot switch its subtree back on.
bool GroupsInteractable(const scene::SceneObject& object) {
  for (const scene::SceneObject* o = &object; o; o = o->Parent())
    for (auto* g : o->GetComponents<CanvasGroup>())
      if (g->enabled && !g->interactable) return false;
  return true;
}

bool GroupsBlockRaycasts(const scene::SceneObject& object) {
  for (const scene::SceneObject* o = &object; o; o = o->Parent())
    for (auto* g : o->GetComponents<CanvasGroup>())
      if (g->enabled && !g->blocksRaycasts) return false;
  return true;
}

}  // namespace qelvar::platform::widgets
