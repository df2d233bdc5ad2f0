/*
 * Draws pictures, text, rectangles and clips into a 200 by 120 off-screen frame and compares
 * pixels with the expected colours. The fixture creates a new renderer for each test and begins a
 * black frame, so whatever is not black was drawn by the test. Pictures are named by ids below the
 * test data folder. The fill cases run through one parameterised test, and the last test sends a
 * frame through a PNG file and back.
 */
#include "platform/render/renderer.h"

#include <cstdlib>
#include <filesystem>

#include <SDL_image.h>
#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "support/temp_folder.h"
#include "support/case_name.h"

namespace qelvar::platform::render {
namespace {

// Runs while globals are initialised, before any test creates a renderer, because SDL reads these
// variables when its video and audio start. The last argument replaces values already set in the
// environment, so the tests need neither a display nor a sound device.
const bool kHeadless = [] {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  return true;
}();

constexpr Color kRed{255, 0, 0, 255};
constexpr Color kBlack = Color::Black();
constexpr Color kMagenta{255, 0, 255, 255};

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RendererSettings settings;
    settings.width = 200;
    settings.height = 120;
    settings.contentDir = QELVAR_TEST_DATA_DIR "/render";
    std::string error;
    renderer_ = Renderer::Create(settings, &error);
    // A failed assertion in SetUp makes GoogleTest skip the test body, so tests can use renderer_
    // without checking it.
    ASSERT_TRUE(renderer_) << error;
    renderer_->BeginFrame(kBlack);
  }

  bool Near(Color a, Color b, int tolerance = 8) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
  }

  std::unique_ptr<Renderer> renderer_;
};

TEST_F(RendererTest, SvgIsTintedAndDrawnOnlyInsideItsRect) {
  ImageStyle style;
  style.tint = kRed;
  // The rect covers x and y from 20 to 59: 21 is just inside the corner and 61 just outside the
  // far edge. The picture itself is white, so the tint comes out as pure red.
  renderer_->DrawImage("icons/square", {20, 20, 40, 40}, style);
  EXPECT_EQ(renderer_->PixelAt(40, 40), kRed);
  EXPECT_EQ(renderer_->PixelAt(21, 21), kRed);
  EXPECT_EQ(renderer_->PixelAt(61, 40), kBlack);
  EXPECT_EQ(renderer_->PixelAt(40, 61), kBlack);
  EXPECT_EQ(renderer_->ImageSize("icons/square"), (Vec2{64, 64}));
}

TEST_F(RendererTest, PngIsScaledToItsRect) {
  renderer_->DrawImage("icons/green.png", {0, 0, 100, 50});
  EXPECT_EQ(renderer_->PixelAt(95, 45), (Color{0, 255, 0, 255}));
  EXPECT_EQ(renderer_->PixelAt(101, 45), kBlack);
}

TEST_F(RendererTest, PreserveAspectCentresAWidePictureInASquare) {
  ImageStyle style;
  style.preserveAspect = true;
  // A picture twice as wide as high fits the square at 100 by 50 and is centred, so it covers y 25
  // to 75. The pixels at y 10 and 90 fall in the bands left free.
  renderer_->DrawImage("icons/wide", {0, 0, 100, 100}, style);
  EXPECT_EQ(renderer_->PixelAt(50, 10), kBlack);  // above the 100x50 picture
  EXPECT_EQ(renderer_->PixelAt(50, 50), Color::White());
  EXPECT_EQ(renderer_->PixelAt(50, 90), kBlack);
}

// One fill setting and two pixels to look at: one that must be drawn and one that must stay black.
// A negative filledX means that nothing is drawn, so there is no first pixel to check.
struct FillCase {
  const char* what;
  FillMethod method;
  float amount;
  bool fromEnd;
  int filledX, filledY, emptyX, emptyY;  // inside the 100x100 picture at (0, 0)
};

// Inherits SetUp, so each case starts from its own black frame and pixels from one case cannot
// help another.
class ImageFill : public RendererTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(ImageFill, DrawsOnlyTheFilledPart) {
  const auto& c = GetParam();
  ImageStyle style;
  style.filled = true;
  style.fillMethod = c.method;
  style.fillAmount = c.amount;
  style.fillFromEnd = c.fromEnd;
  renderer_->DrawImage("icons/square", {0, 0, 100, 100}, style);
  if (c.filledX >= 0) {
    EXPECT_EQ(renderer_->PixelAt(c.filledX, c.filledY), Color::White()) << c.what;
  }
  EXPECT_EQ(renderer_->PixelAt(c.emptyX, c.emptyY), kBlack) << c.what;
}

// For a 100 by 100 picture, vertical 0.3 fills y 70 to 99 from the bottom, so 90 is lit and 40 is
// dark. Radial fill starts at the top and runs clockwise: a quarter covers the top right, and
// three quarters leave only the top left. Amount 1.5 counts as 1, and its dark pixel at x 150 lies
// beside the picture.
INSTANTIATE_TEST_SUITE_P(Methods, ImageFill,
                         ::testing::Values(FillCase{.what = "horizontal half fills the left",
                                                    .method = FillMethod::Horizontal,
                                                    .amount = 0.5f,
                                                    .fromEnd = false,
                                                    .filledX = 25,
                                                    .filledY = 50,
                                                    .emptyX = 75,
                                                    .emptyY = 50},
                                           FillCase{.what = "horizontal from the end fills the right",
                                                    .method = FillMethod::Horizontal,
                                                    .amount = 0.5f,
                                                    .fromEnd = true,
                                                    .filledX = 75,
                                                    .filledY = 50,
                                                    .emptyX = 25,
                                                    .emptyY = 50},
                                           FillCase{.what = "vertical grows from the bottom",
                                                    .method = FillMethod::Vertical,
                                                    .amount = 0.3f,
                                                    .fromEnd = false,
                                                    .filledX = 50,
                                                    .filledY = 90,
                                                    .emptyX = 50,
                                                    .emptyY = 40},
                                           FillCase{.what = "vertical from the end grows from the top",
                                                    .method = FillMethod::Vertical,
                                                    .amount = 0.3f,
                                                    .fromEnd = true,
                                                    .filledX = 50,
                                                    .filledY = 10,
                                                    .emptyX = 50,
                                                    .emptyY = 60},
                                           FillCase{.what = "radial quarter is the top-right",
                                                    .method = FillMethod::Radial,
                                                    .amount = 0.25f,
                                                    .fromEnd = false,
                                                    .filledX = 75,
                                                    .filledY = 25,
                                                    .emptyX = 25,
                                                    .emptyY = 25},
                                           FillCase{
                                               .what = "radial quarter counter-clockwise is the top-left",
                                               .method = FillMethod::Radial,
                                               .amount = 0.25f,
                                               .fromEnd = true,
                                               .filledX = 25,
                                               .filledY = 25,
                                               .emptyX = 75,
                                               .emptyY = 25},
                                           FillCase{.what = "radial three quarters leaves the top-left",
                                                    .method = FillMethod::Radial,
                                                    .amount = 0.75f,
                                                    .fromEnd = false,
                                                    .filledX = 25,
                                                    .filledY = 75,
                                                    .emptyX = 25,
                                                    .emptyY = 25},
                                           FillCase{.what = "amount 0 draws nothing",
                                                    .method = FillMethod::Horizontal,
                                                    .amount = 0.0f,
                                                    .fromEnd = false,
                                                    .filledX = -1,
                                                    .filledY = -1,
                                                    .emptyX = 50,
                                                    .emptyY = 50},
                                           FillCase{.what = "amount above 1 is a full picture",
                                                    .method = FillMethod::Radial,
                                                    .amount = 1.5f,
                                                    .fromEnd = false,
                                                    .filledX = 10,
                                                    .filledY = 10,
                                                    .emptyX = 150,
                                                    .emptyY = 50}), ::qelvar::support::CaseName<FillCase>);

TEST_F(RendererTest, MissingOrBadAssetsWarnOnceAndShowAPlaceholder) {
  // An id with no picture, a broken file, a path that climbs out of the content folder and an
  // absolute path. The third leads back to a picture that exists and still gets the placeholder.
  for (const char* id : {"icons/nothing", "icons/broken", "../render/icons/square", "/etc/passwd"}) {
    core::LogCapture capture({.silenceStderr = true});
    // Clears the placeholder of the id before, whose magenta would otherwise satisfy the pixel
    // check.
    renderer_->BeginFrame(kBlack);
    renderer_->DrawImage(id, {0, 0, 100, 100});
    renderer_->DrawImage(id, {0, 0, 100, 100});
    EXPECT_EQ(capture.Lines().size(), 1u) << id;
    EXPECT_TRUE(capture.Contains(core::LogLevel::Warning, "Image")) << id;
    EXPECT_EQ(renderer_->PixelAt(10, 10), kMagenta) << id;
    EXPECT_FALSE(renderer_->ImageExists(id)) << id;
  }
}

TEST_F(RendererTest, TextUsesItsColourAndAlignment) {
  TextStyle style;
  style.size = 40;
  style.color = Color{0, 0, 255, 255};
  style.align = TextAlign::Right;
  renderer_->DrawText("MM", {0, 0, 200, 60}, style);
  int blueLeft = 0, blueRight = 0, other = 0;
  auto pixels = renderer_->ReadPixels();
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 200; ++x) {
      // Drops the alpha byte, so that opaque black compares as 0 and is skipped.
      std::uint32_t p = pixels[static_cast<std::size_t>(y * 200 + x)] & 0xFFFFFF;
      if (p == 0) continue;
      // No red and no green is enough: smoothed glyph edges blend blue into black and give darker
      // blues.
      bool blueish = (p & 0xFFFF00) == 0;
      if (!blueish || y >= 60) ++other;
      (x < 100 ? blueLeft : blueRight) += blueish ? 1 : 0;
    }
  }
  EXPECT_GT(blueRight, 200);
  EXPECT_LT(blueLeft, blueRight / 4) << "right-aligned text sits on the right";
  EXPECT_EQ(other, 0);
  Vec2 shortSize = renderer_->MeasureText("ab", 20);
  Vec2 longSize = renderer_->MeasureText("abab", 20);
  EXPECT_GT(longSize.x, shortSize.x * 1.5f);
  EXPECT_GT(shortSize.y, 10);
}

TEST_F(RendererTest, LineBreaksMakeLinesWithoutWrapping) {
  TextStyle style;
  style.size = 30;
  // Text starts at the top edge, so the first line of size 30 is looked for in rows 0 to 34 and
  // the second in 35 to 69.
  style.valign = TextVAlign::Top;
  renderer_->DrawText("I\nI", {0, 0, 200, 120}, style);
  // Counts the pixels that are not black in rows y0 up to but not including y1, within the first
  // 40 columns.
  auto lit = [&](int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < 40; ++x) n += renderer_->PixelAt(x, y) != kBlack;
    return n;
  };
  EXPECT_GT(lit(0, 35), 20);
  EXPECT_GT(lit(35, 70), 20) << "the second line is drawn below the first";
}

TEST_F(RendererTest, ClipsNestAndPop) {
  renderer_->PushClip({0, 0, 100, 100});
  // A nested clip is cut down to the one around it: 50 to 150 within 0 to 100 leaves 50 to 100
  // both ways. That is why x 125 stays black although the inner rect contains it.
  renderer_->PushClip({50, 50, 100, 100});
  renderer_->FillRect({0, 0, 200, 120}, kRed);
  EXPECT_EQ(renderer_->PixelAt(75, 75), kRed);
  EXPECT_EQ(renderer_->PixelAt(25, 25), kBlack);
  EXPECT_EQ(renderer_->PixelAt(125, 75), kBlack);
  // One pop for each push. The fill from x 150 on lies outside both clips, so it shows only if no
  // clip is left.
  renderer_->PopClip();
  renderer_->PopClip();
  renderer_->FillRect({150, 0, 50, 50}, kRed);
  EXPECT_EQ(renderer_->PixelAt(175, 25), kRed);
}

TEST_F(RendererTest, ScreenshotIsAReadablePng) {
  renderer_->FillRect({0, 0, 100, 120}, kRed);
  const support::TempFolder folder("render-shot");
  const auto file = folder / "shot.png";
  std::string error;
  ASSERT_TRUE(renderer_->SaveScreenshot(file, &error)) << error;
  SDL_Surface* loaded = IMG_Load(file.string().c_str());
  ASSERT_NE(loaded, nullptr);
  // The loader may return another pixel layout, so the picture is brought to a known one before
  // raw values are compared.
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  EXPECT_EQ(argb->w, 200);
  EXPECT_EQ(argb->h, 120);
  auto* px = static_cast<std::uint32_t*>(argb->pixels);
  // Both indexes lie in the first row, so the row pitch does not matter: x 10 is in the red half
  // and x 150 in the black one.
  EXPECT_EQ(px[10], 0xFFFF0000u);
  EXPECT_EQ(px[150], 0xFF000000u);
  // The conversion made a second surface, and each has to be freed.
  SDL_FreeSurface(argb);
  SDL_FreeSurface(loaded);
  EXPECT_FALSE(renderer_->SaveScreenshot("/nonexistent-dir/x.png", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qelvar::platform::render
