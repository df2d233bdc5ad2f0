/*
 * Draws a world through one camera into the attached renderer and, as a separate later step,
 * copies the renderer's pixels into a PNG file; both steps return false while no renderer is
 * attached.
 */
#include "platform/render/screen.h"

#include "platform/core/files.h"
#include "platform/render/pixel_image.h"
#include "platform/render/render_target.h"
#include "platform/render/renderer.h"
#include "platform/scene/camera.h"
#include "platform/scene/world.h"

namespace qelvar::platform::render {

Screen& Screen::Of(scene::World& world) {
  return world.System<Screen>();
}

bool Screen::RenderCamera(const scene::Camera& camera) {
  if (!renderer_) return false;
  Color clear = background;
  if (camera.clearMode == scene::CameraClearMode::SolidColor) {
    const scene::CameraColor& c = camera.backgroundColor;
    clear = {c.r, c.g, c.b, c.a};
  }
  // The frame is left without EndFrame here, so SaveScreenshot can still read its pixels.
  renderer_->BeginFrame(clear);
  DrawWorld(world_, *renderer_, &camera);
  return true;
}

bool Screen::SaveScreenshot(const std::filesystem::path& file, std::string* error) {
  if (!renderer_) {
    if (error) *error = "no screen to take a picture of";
    return false;
  }
  const int w = renderer_->Width(), h = renderer_->Height();
  const std::vector<std::uint32_t> pixels = renderer_->ReadPixels();
  PixelImage image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The shifts take ARGB apart and the casts drop the higher bits: 0x80FF4020 becomes red 255,
      // green 64, blue 32.
      std::uint32_t p =
          pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
      // Opaque: the frame's alpha is whatever blending left behind.
      image.Set(x, y,
                {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                 static_cast<std::uint8_t>(p), 255});
    }
  std::optional<std::string> png = EncodePng(image, error);
  // When encoding fails, png is empty and the write is skipped.
  return png && core::WriteFileAtomically(file, *png, error);
}

}  // namespace qelvar::platform::render
