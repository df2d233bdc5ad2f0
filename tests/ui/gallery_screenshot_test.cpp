/*
 * Runs the gallery program once for the suite, with no window and no sound, has it write a PNG and
 * checks that picture's size, its variety of colours and the colour of chosen pixels. The exit
 * code and the image path are static, so loading a picture reads the finished file again instead
 * of starting the program again. Pixels are brought to one 32-bit format first, so that they can
 * be compared as plain RGB numbers.
 */
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace {

struct Picture {
  SDL_Surface* surface = nullptr;
  ~Picture() {
    if (surface) SDL_FreeSurface(surface);
  }
  // The pitch is in bytes, so a quarter of it is the row length in 32-bit pixels, padding
  // included: with a pitch of 5120, At(20, 10) reads index 12800 + 20. The mask drops the alpha
  // byte. There is no range check.
  std::uint32_t At(int x, int y) const {
    return static_cast<const std::uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x] & 0xFFFFFF;
  }
};

class GalleryScreenshot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<qelvar::support::TempFolder>("gallery");
    file_ = *folder_ / "gallery.png";
    std::string command = std::string("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '") + QELVAR_GALLERY +
                          "' --content '" + QELVAR_CONTENT_DIR + "' --screenshot '" + file_.string() + "' > /dev/null 2>&1";
    exitCode_ = std::system(command.c_str());
  }
  static void TearDownTestSuite() { folder_.reset(); }

  void Load(Picture& p) {
    ASSERT_EQ(exitCode_, 0);
    SDL_Surface* loaded = IMG_Load(file_.string().c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    p.surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(p.surface, nullptr);
  }

  static inline std::unique_ptr<qelvar::support::TempFolder> folder_;
  static inline std::filesystem::path file_;
  static inline int exitCode_ = -1;
};

TEST_F(GalleryScreenshot, ShowsTheWidgetsInTheirColours) {
  Picture p;
  // A failed ASSERT inside Load only leaves Load, so this wrapper is what stops the test before it
  // reads a null surface.
  ASSERT_NO_FATAL_FAILURE(Load(p));
  ASSERT_EQ(p.surface->w, 1280);
  ASSERT_EQ(p.surface->h, 720);
  std::set<std::uint32_t> colours;
  for (int y = 0; y < 720; y += 3)
    for (int x = 0; x < 1280; x += 3) colours.insert(p.At(x, y));
  EXPECT_GT(colours.size(), 50u) << "not a blank picture";

  struct Probe {
    const char* what;
    int x, y;
    std::uint32_t rgb;
  };
  const Probe probes[] = {
      {"header", 20, 10, 0x2a6fdb},
      {"the green button", 70, 122, 0x3fa34d},
      {"the purple button", 70, 184, 0x8a5cf6},
      {"the filled part of the HP bar", 510, 150, 0xd94141},
      {"the empty part of the HP bar", 810, 150, 0x151a23},
      {"the open message dialog", 890, 104, 0xf5f5f5},
      {"the check mark of the toggle that is on", 202, 260, 0xf2c14e},
      {"the missing icon's placeholder", 762, 274, 0xff00ff},
  };
  for (const auto& probe : probes) EXPECT_EQ(p.At(probe.x, probe.y), probe.rgb) << probe.what;
}

}  // namespace
