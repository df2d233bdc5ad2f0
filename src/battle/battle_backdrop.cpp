/*
 * Paints the field's background back to front, so each later layer covers the one before: sky
 * bands, sun, hanging shapes, horizon silhouettes, ground bands and the path. Draw works out one
 * horizon height first, and the sky, the silhouettes and the ground hang on it, so they meet at
 * the same line. The path needs a camera view and is left out without one. Read fills the colours,
 * numbers and silhouette rows that Draw uses, handing over the present values as fallbacks.
 */
#include "battle/battle_backdrop.h"

#include <algorithm>
#include <cmath>

#include "platform/render/render_target.h"
#include "platform/render/renderer.h"
#include "platform/render/style_reader.h"
#include "platform/scene/json_reader.h"

namespace qelvar::battle {

using platform::render::Rect;

namespace {

constexpr int kBands = 24;

BattleBackdrop::Color Mix(BattleBackdrop::Color a, BattleBackdrop::Color b, float t) {
  auto lerp = [t](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(x + (static_cast<float>(y) - x) * t));
  };
  return {lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), lerp(a.a, b.a)};
}

void DrawRow(platform::render::Renderer& renderer, const std::vector<BattleBackdrop::Ridge>& row, float w, float h,
             float baseline, bool hanging) {
  for (const auto& ridge : row) {
    // The floor of 8 pixels keeps the loop's step above zero; with a width of 0 the loop below
    // would not end.
    const float rw = std::max(8.0f, ridge.width * w), rh = ridge.height * h;
    platform::render::ImageStyle style;
    style.tint = ridge.color;
    // Half a copy's offset per row, so that rows do not line up.
    const float start = -std::fmod(ridge.lift * 997.0f, rw);
    // Starting one copy further left covers the screen's edge whatever the offset. With rw = 320
    // and lift = 0.1 the offset is -99.7, so copies begin at -419.7, -99.7, 220.3 and so on until
    // x reaches w.
    for (float x = start - rw; x < w; x += rw) {
      // A hanging row has its top edge on the baseline and ignores lift; a standing row has its
      // bottom edge lift * h above it.
      const float y = hanging ? baseline : baseline - rh - ridge.lift * h;
      renderer.DrawImage(ridge.image, Rect{x, y, rw, rh}, style);
    }
  }
}

}  // namespace

void BattleBackdrop::Draw(platform::scene::DrawTarget& base) {
  auto* target = dynamic_cast<platform::render::RenderTarget*>(&base);
  if (!target) return;
  platform::render::Renderer& renderer = target->GetRenderer();
  const float w = static_cast<float>(renderer.Width()), h = static_cast<float>(renderer.Height());
  // The horizon: a point far ahead on the ground; the screen's upper third without a camera.
  float horizon = h * 0.36f;
  const platform::scene::CameraView* view = target->View();
  if (view) {
    const auto far = view->position + platform::scene::Vec3{view->Forward().x * 400, 0, view->Forward().z * 400};
    const auto p = view->WorldToScreen({far.x, 0, far.z});
    // A point behind the camera keeps the default. The clamp keeps both the sky's and the ground's
    // height from going negative.
    if (p.z > 0) horizon = std::clamp(p.y, 0.0f, h);
  }
  for (int i = 0; i < kBands; ++i) {
    const float y0 = horizon * i / kBands, y1 = horizon * (i + 1) / kBands;
    // Rounding outwards leaves no gap between bands: with a horizon of 259.2 the first covers 0 to
    // 11 and the second 10 to 22.
    renderer.FillRect(Rect{0, std::floor(y0), w, std::ceil(y1) - std::floor(y0)},
                      Mix(skyTop, skyBottom, (i + 0.5f) / kBands));
  }
  if (sun) {
    const float r = sunRadius * h / 720;
    // The faint halo, twice the disc's radius, goes under the disc.
    renderer.FillRadial(Rect{sunX * w - r * 2, sunY * h - r * 2, r * 4, r * 4}, sunColor.WithAlpha(0.18f), 1);
    renderer.FillRadial(Rect{sunX * w - r, sunY * h - r, r * 2, r * 2}, sunColor, 1);
  }
  DrawRow(renderer, ceiling, w, h, 0, true);
  // One pixel below the horizon, so that no sky shows between the silhouettes and the ground drawn
  // next.
  DrawRow(renderer, ridges, w, h, horizon + 1, false);
  const float groundHeight = h - horizon;
  for (int i = 0; i < kBands; ++i) {
    const float y0 = horizon + groundHeight * i / kBands, y1 = horizon + groundHeight * (i + 1) / kBands;
    renderer.FillRect(Rect{0, std::floor(y0), w, std::ceil(y1) - std::floor(y0)},
                      Mix(groundFar, groundNear, (i + 0.5f) / kBands));
  }
  if (!view) return;
  // The path in perspective: one strip per depth step, its edges projected.
  constexpr int kSteps = 28;
  for (int i = 0; i < kSteps; ++i) {
    // Steps run from far to near; with the default depths 6 and -4 the first strip spans z = 6 to
    // about 5.64.
    const float z0 = pathFar + (pathNear - pathFar) * i / kSteps;
    const float z1 = pathFar + (pathNear - pathFar) * (i + 1) / kSteps;
    const auto a = view->WorldToScreen({-40, 0, z0});
    const auto b = view->WorldToScreen({40, 0, z1});
    // A strip with an edge at or behind the camera has no usable screen height.
    if (a.z <= 0 || b.z <= 0) continue;
    const float t = static_cast<float>(i) / kSteps;
    // Its rim lighter than its middle reads as a worn track.
    const float top = std::floor(a.y), bottom = std::ceil(b.y);
    renderer.FillRect(Rect{0, top, w, bottom - top}, Mix(Mix(pathColor, groundFar, 0.35f), pathColor, t));
  }
}

void BattleBackdrop::Read(platform::scene::JsonReader& r) {
  using platform::render::ReadColor;
  skyTop = ReadColor(r, "skyTop", skyTop);
  skyBottom = ReadColor(r, "skyBottom", skyBottom);
  groundFar = ReadColor(r, "groundFar", groundFar);
  groundNear = ReadColor(r, "groundNear", groundNear);
  pathColor = ReadColor(r, "pathColor", pathColor);
  pathNear = r.Float("pathNear", pathNear);
  pathFar = r.Float("pathFar", pathFar);
  sun = r.Bool("sun", sun);
  sunColor = ReadColor(r, "sunColor", sunColor);
  sunX = r.Float("sunX", sunX);
  sunY = r.Float("sunY", sunY);
  sunRadius = r.Float("sunRadius", sunRadius);
  auto readRow = [&](const char* key, std::vector<Ridge>& out) {
    // Items are appended, so entries already in the row stay.
    for (auto& item : r.Items(key)) {
      Ridge ridge;
      ridge.image = item.String("image");
      ridge.color = ReadColor(item, "color", ridge.color);
      ridge.height = item.Float("height", ridge.height);
      ridge.width = item.Float("width", ridge.width);
      ridge.lift = item.Float("lift", ridge.lift);
      out.push_back(ridge);
    }
  };
  readRow("ridges", ridges);
  readRow("ceiling", ceiling);
}

}  // namespace qelvar::battle
