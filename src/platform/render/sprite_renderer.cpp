/*
 * Projects the object's position through the target's camera view and draws an image there, sized
 * by the pixels per unit at that depth.
 */
#include "platform/render/sprite_renderer.h"

#include "platform/render/style_reader.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"

namespace qelvar::platform::render {

float SpriteRenderer::DepthFrom(const scene::CameraView& view) const {
  return DepthOf(view, Object().WorldPosition());
}

void SpriteRenderer::Draw(scene::DrawTarget& base) {
  auto* target = dynamic_cast<RenderTarget*>(&base);
  // Cleared before the early returns, so a sprite outside the clip range does not keep an old
  // rectangle.
  screenRect_ = {};
  if (!target || !target->View()) return;
  const scene::CameraView& view = *target->View();
  scene::Vec3 p = view.WorldToScreen(Object().WorldPosition());
  if (p.z < view.nearClip || p.z > view.farClip) return;
  float ppu = target->PixelsPerUnit(p.z);
  scene::Vec3 scale = Object().WorldScale();
  float w = width * scale.x * ppu, h = height * scale.y * ppu;
  // Screen y grows downward: p.y 400 and h 100 span 300 to 400, bottom on the point.
  screenRect_ = {p.x - w / 2, p.y - h, w, h};
  ImageStyle drawn = style;
  // Two flips cancel out, so an image authored mirrored turns back when code sets flipX.
  drawn.flipX = flipX != style.flipX;
  target->GetRenderer().DrawImage(image, screenRect_, drawn);
}

void SpriteRenderer::Read(scene::JsonReader& reader) {
  image = reader.String("image", image);
  width = reader.Float("width", width);
  height = reader.Float("height", height);
  ReadImageStyle(reader, style);
}

}  // namespace qelvar::platform::render
