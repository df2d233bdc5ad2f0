#include "platform/render/sprite_renderer.h"

#include "platform/render/camera.h"
#include "platform/render/style_reader.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"

namespace qelvar::platform::render {

float SpriteRenderer::DepthFrom(const Camera& camera) const {
  return scene::Dot(Object().WorldPosition() - camera.Object().WorldPosition(), camera.Forward());
}

void SpriteRenderer::Draw(scene::DrawTarget& base) {
  auto* target = dynamic_cast<RenderTarget*>(&base);
  screenRect_ = {};
  if (!target || !target->GetCamera()) return;
  const Camera& camera = *target->GetCamera();
  Vec2 screen = target->ScreenSize();
  scene::Vec3 p = camera.WorldToScreen(Object().WorldPosition(), screen);
  if (p.z < camera.nearPlane) return;
  float ppu = camera.PixelsPerUnit(p.z, screen);
  scene::Vec3 scale = Object().WorldScale();
  float w = width * scale.x * ppu, h = height * scale.y * ppu;
  screenRect_ = {p.x - w / 2, p.y - h, w, h};
  target->GetRenderer().DrawImage(image, screenRect_, style);
}

void SpriteRenderer::Read(scene::JsonReader& reader) {
  image = reader.String("image", image);
  width = reader.Float("width", width);
  height = reader.Float("height", height);
  flipX = reader.Bool("flipX", flipX);
  ReadImageStyle(reader, style);
}

}  // namespace qelvar::platform::render
