/*
 * Draws small worlds through an offscreen renderer and reads single pixels back to check what
 * ended up on screen. The fixture owns a renderer, a world and one camera; a test adds sprites or
 * an emitter, calls Draw, and only then asks for screen rectangles and pixels. Where a sprite
 * lands is taken from its ScreenRect after the draw, so little depends on exact projection
 * numbers. The radial fill test skips the world and paints straight into a frame.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/render/particle_emitter.h"
#include "platform/render/render_target.h"
#include "platform/render/renderer.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/camera.h"
#include "platform/scene/world.h"

namespace qelvar::platform::render {
namespace {

constexpr Color kRedPixel{255, 0, 0, 255};
constexpr Color kBluePixel{0, 0, 255, 255};

class WorldDrawing : public ::testing::Test {
 protected:
  WorldDrawing() {
    // SDL reads this variable when its video part starts, so it has to be set before the renderer
    // is created. The final 1 overwrites a value already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    RendererSettings rs;
    rs.width = 400;
    rs.height = 300;
    rs.contentDir = QELVAR_TEST_DATA_DIR "/render";
    renderer = Renderer::Create(rs);
    auto& cam = world.CreateObject("Camera");
    // With the camera at z = -10 looking along +z, a sprite at z = 0 is 10 units away and one at z
    // = 5 is 15 away.
    cam.Local().position = {0, 1, -10};
    cam.AddComponent<scene::Camera>().fieldOfView = 60;
  }
  SpriteRenderer& Sprite(const char* name, scene::Vec3 at, Color tint) {
    auto& o = world.CreateObject(name);
    o.Local().position = at;
    auto& s = o.AddComponent<SpriteRenderer>();
    s.image = "icons/square";
    s.width = s.height = 2;
    s.style.tint = tint;
    return s;
  }
  void Draw() {
    renderer->BeginFrame(Color::Black());
    DrawWorld(world, *renderer);
  }
  // Declared before the world, so the world and its components are destroyed first, while the
  // renderer still exists.
  std::unique_ptr<Renderer> renderer;
  scene::World world;
};

TEST_F(WorldDrawing, NearerPicturesCoverFartherOnesWhateverTheCreationOrder) {
  auto& near = Sprite("Near", {0, 0, 0}, kRedPixel);
  auto& far = Sprite("Far", {0, 0, 5}, kBluePixel);
  Draw();
  Rect n = near.ScreenRect(), f = far.ScreenRect();
  // Size on screen falls with distance: 15 / 10 makes the near sprite about 1.5 times as wide,
  // which leaves room above the 1.3 asked for.
  EXPECT_GT(n.w, f.w * 1.3f) << "pictures shrink with distance";
  EXPECT_NEAR(n.Center().x, 200, 1);
  EXPECT_EQ(renderer->PixelAt(200, static_cast<int>(n.y + n.h / 2)), kRedPixel);
  EXPECT_EQ(renderer->PixelAt(200, static_cast<int>(f.Center().y)), kRedPixel) << "the near one covers the far one";
  // At z = 8 the sprite is 18 units from the camera against 15 for the other, so the covering
  // order has to follow the current positions.
  near.Object().Local().position.z = 8;  // now behind
  Draw();
  EXPECT_EQ(renderer->PixelAt(200, static_cast<int>(far.ScreenRect().Center().y)), kBluePixel);
  near.Object().Local().position.z = -20;  // behind the camera
  Draw();
  EXPECT_EQ(near.ScreenRect().w, 0);
}

TEST_F(WorldDrawing, FlipMirrorsAPicture) {
  auto& s = Sprite("Half", {0, 0, 0}, Color::White());
  s.image = "icons/half";
  Draw();
  // Taken once and used for both draws, so the flipped picture is sampled at the same two points,
  // a quarter of the width in from either side.
  Rect r = s.ScreenRect();
  int y = static_cast<int>(r.Center().y);
  EXPECT_EQ(renderer->PixelAt(static_cast<int>(r.x + r.w / 4), y), Color::White());
  EXPECT_EQ(renderer->PixelAt(static_cast<int>(r.x + 3 * r.w / 4), y), Color::Black());
  s.flipX = true;
  Draw();
  EXPECT_EQ(renderer->PixelAt(static_cast<int>(r.x + r.w / 4), y), Color::Black());
  EXPECT_EQ(renderer->PixelAt(static_cast<int>(r.x + 3 * r.w / 4), y), Color::White());
}

TEST_F(WorldDrawing, ParticlesStartAtTheirObjectOnScreen) {
  auto& o = world.CreateObject("Sparks");
  auto& e = o.AddComponent<ParticleEmitter>();
  // No particles come by themselves, so the single one from Emit is all there is to see. Zero
  // speed keeps it at its origin, and equal start and end values make its size and colour
  // independent of its age.
  e.particles.Settings().ratePerSecond = 0;
  e.particles.Settings().speed = e.particles.Settings().speedVariance = 0;
  e.particles.Settings().startSize = e.particles.Settings().endSize = 6;
  e.particles.Settings().startColor = e.particles.Settings().endColor = kRedPixel;
  Draw();  // places the origin
  e.particles.Emit(1);
  Draw();
  scene::CameraView view = scene::Camera::Main(world)->View();
  // The projection has to use the render target's size, or the projected point would not be a
  // pixel position in this 400 by 300 picture.
  view.viewport = {0, 0, 400, 300};
  scene::Vec3 p = view.WorldToScreen({0, 0, 0});
  EXPECT_EQ(renderer->PixelAt(static_cast<int>(p.x), static_cast<int>(p.y)), kRedPixel);
}

TEST_F(WorldDrawing, RadialFillWithoutAPicture) {
  renderer->BeginFrame(Color::Black());
  // The centre is (50, 50) and a quarter is filled, clockwise from the top: the upper right is
  // red, while the upper left and lower right stay black.
  renderer->FillRadial({0, 0, 100, 100}, kRedPixel, 0.25f);
  EXPECT_EQ(renderer->PixelAt(70, 30), kRedPixel);
  EXPECT_EQ(renderer->PixelAt(30, 30), Color::Black());
  EXPECT_EQ(renderer->PixelAt(70, 70), Color::Black());
  // This point lies 48 right of and 48 above the centre, about 68 away, so it is outside the
  // radius of 50 although its quarter is filled.
  EXPECT_EQ(renderer->PixelAt(98, 2), Color::Black()) << "an ellipse, not the rectangle's corner";
}

}  // namespace
}  // namespace qelvar::platform::render
