// Pictures in memory and as PNG files, and the screen that draws one camera on its own.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/temp_folder.h"
#include "platform/core/files.h"
#include "platform/render/pixel_image.h"
#include "platform/render/renderer.h"
#include "platform/render/screen.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/camera.h"
#include "platform/scene/world.h"

namespace qelvar::platform::render {
namespace {

using TempDir = support::TempFolder;

TEST(PixelImage, APngKeepsEveryChannelAndRefusesBrokenFiles) {
  PixelImage image(3, 2, Color::Clear());
  image.Set(0, 0, {255, 255, 255, 128});  // half-covered white
  image.Set(1, 0, {12, 200, 99, 255});
  image.Set(2, 1, {1, 2, 3, 4});
  image.Set(5, 5, Color::White());  // outside: dropped
  std::string error;
  auto png = EncodePng(image, &error);
  ASSERT_TRUE(png) << error;
  auto back = DecodePng(*png, &error);
  ASSERT_TRUE(back) << error;
  // Equality covers the whole picture, so colour under low alpha has to survive too, as in the
  // pixel {1, 2, 3, 4}, along with the pixels left clear.
  EXPECT_EQ(*back, image);

  // Empty input, foreign bytes and a PNG cut in half. The message is cleared each time, so one
  // left by an earlier case cannot pass for a new one.
  for (std::string broken :
       {std::string(), std::string("GIF89a not a png"), png->substr(0, png->size() / 2)}) {
    error.clear();
    EXPECT_FALSE(DecodePng(broken, &error)) << broken.size() << " bytes";
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(EncodePng(PixelImage(0, 4)));
}

class ScreenTest : public ::testing::Test {
 protected:
  // GoogleTest's fatal assertions cannot be used in a constructor, so a failed Create is left for
  // the test to check first.
  ScreenTest() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    RendererSettings rs;
    rs.width = 40;
    rs.height = 30;
    rs.contentDir = QELVAR_TEST_DATA_DIR "/render";
    renderer = Renderer::Create(rs);
    main = &Camera("Main", {0, 1, -10});
    side = &Camera("Side", {100, 1, -10});
    side->isMain = false;
    auto& picture = world.CreateObject("Picture");
    picture.Local().position = {100, 0, 0};  // only the side camera sees it
    auto& sprite = picture.AddComponent<SpriteRenderer>();
    sprite.image = "icons/square";
    sprite.width = sprite.height = 2;
    sprite.style.tint = {255, 0, 0, 255};
    // Attach gets a plain pointer; the fixture keeps ownership.
    Screen::Of(world).Attach(renderer.get());
  }
  scene::Camera& Camera(const char* name, scene::Vec3 at) {
    auto& object = world.CreateObject(name);
    object.Local().position = at;
    return object.AddComponent<scene::Camera>();
  }
  // Declared before world, so it is destroyed after it and the pointer given to the screen stays
  // valid while the world is torn down.
  std::unique_ptr<Renderer> renderer;
  scene::World world;
  scene::Camera* main = nullptr;
  scene::Camera* side = nullptr;
};

TEST_F(ScreenTest, DrawsThroughTheGivenCameraOnItsOwnBackground) {
  ASSERT_TRUE(renderer);
  Screen& screen = Screen::Of(world);
  screen.background = {0, 0, 40, 255};
  ASSERT_TRUE(screen.RenderCamera(*side));
  EXPECT_EQ(renderer->PixelAt(20, 12), (Color{255, 0, 0, 255})) << "the side camera sees the picture";
  EXPECT_EQ(renderer->PixelAt(0, 0), (Color{0, 0, 40, 255})) << "no colour of its own: the screen's";

  // From here main brings its own colour, which wins over the screen's. White at the pixel that
  // was red also shows that the previous picture was cleared.
  main->clearMode = scene::CameraClearMode::SolidColor;
  main->backgroundColor = {255, 255, 255, 255};
  ASSERT_TRUE(screen.RenderCamera(*main));
  EXPECT_EQ(renderer->PixelAt(20, 12), Color::White()) << "the main camera sees only its background";

  TempDir dir;
  std::string error;
  ASSERT_TRUE(screen.SaveScreenshot(dir / "shot.png", &error)) << error;
  auto bytes = core::ReadTextFile(dir / "shot.png");
  ASSERT_TRUE(bytes);
  auto shot = DecodePng(*bytes);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->Width(), 40);
  EXPECT_EQ(shot->Height(), 30);
  // The far corner of the 40 by 30 frame, so the file holds the picture up to its last pixel.
  EXPECT_EQ(shot->At(39, 29), Color::White());

  EXPECT_FALSE(screen.SaveScreenshot(dir / "no-such-folder" / "shot.png", &error));
  // With no renderer attached both calls return false, even though the same path could be written
  // a moment ago.
  screen.Attach(nullptr);
  EXPECT_FALSE(screen.RenderCamera(*main));
  EXPECT_FALSE(screen.SaveScreenshot(dir / "shot.png", &error));
}

}  // namespace
}  // namespace qelvar::platform::render
