// The icon capture: the transparency rule, and whole captures over a stand-in for the platform's
// screenshot that can be slow, broken or silent, and over the real offscreen renderer.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/render/pixel_image.h"
#include "platform/render/renderer.h"
#include "platform/render/screen.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/camera.h"
#include "platform/scene/world.h"
#include "util/icon_capture_controller.h"
#include "util/transparent_screen_capture.h"
#include "support/case_name.h"

namespace qelvar::platform::render {
// For the test's failure messages; found beside Color.
inline void PrintTo(const Color& c, std::ostream* os) {
  *os << "(" << +c.r << ", " << +c.g << ", " << +c.b << ", " << +c.a << ")";
}
}  // namespace qelvar::platform::render

namespace qelvar::util {
namespace {

namespace fs = std::filesystem;
using platform::core::LogCapture;
using platform::core::LogLevel;
using TempDir = support::TempFolder;
using platform::render::Color;
using platform::render::PixelImage;
using platform::scene::Camera;
using platform::scene::CameraClearMode;
using platform::scene::CameraColor;
using platform::scene::Component;
using platform::scene::SceneObject;
using platform::scene::World;

// One pixel as photographed over black and over white, with the icon pixel expected from the pair.
// A channel covered by share a reads c * a over black and 255 * (1 - a) more over white. The
// growth between the two therefore gives the alpha, and the black reading divided by the alpha
// gives the colour.
struct PixelCase {
  const char* what;
  Color overBlack, overWhite, expected;
};
void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.what; }

class TransparencyRule : public ::testing::TestWithParam<PixelCase> {};

TEST_P(TransparencyRule, GivesTheStraightColourAndTheCoverage) {
  const PixelCase& c = GetParam();
  EXPECT_EQ(TransparentScreenCapture::GetColor(c.overBlack, c.overWhite), c.expected) << c.what;
}

// Worked for the un-premultiplied case: each channel grows by 128 (100 to 228), so alpha is 255 -
// 128 = 127, and red is 100 * 255 / 127 = 200.8, rounded to 201. In the clamping case red falls by
// one, which would make alpha 256, a value that wraps to 0 in a byte. In the last case alpha is
// 254 and green 255 * 255 / 254 rounds to 256, so the colour needs its own clamp.
INSTANTIATE_TEST_SUITE_P(
    Pixels, TransparencyRule,
    ::testing::Values(
        PixelCase{"opaque: the same over both backgrounds", {51, 102, 153, 255}, {51, 102, 153, 255},
                  {51, 102, 153, 255}},
        PixelCase{"opaque black is no background", {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}},
        PixelCase{"transparent: black over black, white over white", {0, 0, 0, 255}, {255, 255, 255, 255},
                  {0, 0, 0, 0}},
        PixelCase{"half-covered white stays white at half alpha", {128, 128, 128, 255}, {255, 255, 255, 255},
                  {255, 255, 255, 128}},
        PixelCase{"half-covered colour is un-premultiplied", {100, 50, 25, 255}, {228, 178, 153, 255},
                  {201, 100, 50, 127}},
        PixelCase{"rounding past full alpha is clamped, not wrapped", {200, 90, 10, 255}, {199, 90, 10, 255},
                  {200, 90, 10, 255}},
        PixelCase{"just below full alpha a channel is clamped at full", {250, 255, 10, 255},
                  {251, 255, 11, 255}, {251, 255, 10, 254}}), ::qelvar::support::CaseName<PixelCase>);

// The first pixel goes through the colour rule and comes out clear. The second has alpha 0 in the
// black picture, so the white picture's pixel is copied unchanged, its odd alpha of 6 included.
TEST(TransparencyRule, CombinesOnlyPicturesOfOneSize) {
  PixelImage black(2, 1, Color::Black()), white(2, 1, Color::White());
  black.Set(1, 0, Color::Clear());  // nothing drawn there: the picture over white stands
  white.Set(1, 0, {9, 8, 7, 6});
  auto icon = TransparentScreenCapture::Combine(black, white);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->At(0, 0), Color::Clear());
  EXPECT_EQ(icon->At(1, 0), (Color{9, 8, 7, 6}));
  // One mismatch in height, then one in width: either alone must give an empty result.
  EXPECT_FALSE(TransparentScreenCapture::Combine(black, PixelImage(2, 2, Color::White())));
  EXPECT_FALSE(TransparentScreenCapture::Combine(PixelImage(3, 1), white));
}

// What a prepared object shows on the stand-in screen: pixels of a colour, each covering a share.
struct Paint : Component {
  // One pixel of the painted object, in picture coordinates. Coverage runs from 0 to 1 and is the
  // weight of the colour against the camera's background.
  struct Dab {
    int x, y;
    Color color;
    float coverage = 1;
  };
  std::vector<Dab> dabs;
  // Fills the whole picture with the colour below, which is read only when this is set. Such an
  // object looks the same over black and white, so if it stayed visible every icon pixel would be
  // opaque.
  bool everywhere = false;  // a backdrop
  Color color;
};

// What the platform does with one screenshot.
enum class Shot { Written, Never, Garbage, Late, Bigger, Refused };

// Stands in for the platform's screenshot: draws the active painted objects over the camera's
// background into a 4x3 picture and writes it, at once, frames later, broken or not at all.
class FakeScreenshots {
 public:
  explicit FakeScreenshots(World& world) : world_(world) {}
  // Chooses the fate of each request by its zero-based index. While nothing fails, an object takes
  // two requests, black then white, so 0 and 1 belong to the first object, 2 and 3 to the second.
  std::function<Shot(int index)> behaviour = [](int) { return Shot::Written; };
  static constexpr int kLateFrames = 30;

  // The return value says only that the request was accepted. Never also returns true, so the
  // caller can learn of a missing picture only by waiting for the file.
  bool operator()(const Camera& camera, const fs::path& file) {
    // Counted before the outcome is looked at, so refused and unanswered requests show up in
    // Taken() too.
    const Shot shot = behaviour(taken_++);
    if (shot == Shot::Refused) return false;
    if (shot == Shot::Never) return true;
    PixelImage picture = Render(camera, shot == Shot::Bigger ? 5 : 4, 3);
    std::string bytes = *platform::render::EncodePng(picture);
    // Half a PNG: the file exists and has content, but it can't be decoded, however long the
    // caller waits.
    if (shot == Shot::Garbage) bytes = bytes.substr(0, bytes.size() / 2);
    // The picture is rendered and encoded now and only its writing is put off. A late file
    // therefore still shows the scene and background of the moment it was asked for.
    pending_.push_back({file, bytes, world_.FrameCount() + (shot == Shot::Late ? kLateFrames : 0)});
    // Writes pictures due in this very frame before returning, so a Written shot is on disk when
    // the caller gets its answer.
    Deliver();
    return true;
  }
  // Writes what is due by now.
  void Deliver() {
    // The predicate writes the file as a side effect and returns true to drop the entry, so each
    // picture is written once. Entries due in a later frame stay queued for the next call.
    std::erase_if(pending_, [&](const Pending& p) {
      if (p.dueFrame > world_.FrameCount()) return false;
      EXPECT_TRUE(platform::core::WriteFileAtomically(p.file, p.bytes));
      return true;
    });
  }
  int Taken() const { return taken_; }

 private:
  struct Pending {
    fs::path file;
    std::string bytes;
    // The world frame count from which the file may be written: the current frame for a prompt
    // shot, 30 more for a late one.
    int64_t dueFrame;
  };
  // Paints the background opaque, then each visible object on top. Dabs blend with the camera's
  // background and not with what is already in the picture, which is enough because the prepared
  // objects never share a pixel.
  PixelImage Render(const Camera& camera, int w, int h) const {
    const CameraColor& bg = camera.backgroundColor;
    PixelImage picture(w, h, {bg.r, bg.g, bg.b, 255});
    for (Paint* paint : world_.FindComponents<Paint>()) {
      if (paint->everywhere)
        for (int x = 0; x < w; ++x)
          for (int y = 0; y < h; ++y) picture.Set(x, y, paint->color);
      for (const auto& d : paint->dabs) {
        auto mix = [&](std::uint8_t c, std::uint8_t b) {
          // Rounds to the nearest value instead of cutting off. Red 200 at half coverage gives 100
          // over black and 227.5, so 228, over white: the same pair as the half-covered colour in
          // the pixel cases above.
          return static_cast<std::uint8_t>(std::lround(c * d.coverage + b * (1 - d.coverage)));
        };
        picture.Set(d.x, d.y, {mix(d.color.r, bg.r), mix(d.color.g, bg.g), mix(d.color.b, bg.b), 255});
      }
    }
    return picture;
  }
  World& world_;
  int taken_ = 0;
  std::vector<Pending> pending_;
};

constexpr Color kSwordColour{200, 100, 50, 255};

// A small world with a camera, three paintable objects, a backdrop to hide and the two capture
// components, wired to the fake screenshots. Member order matters: the world is built before the
// fake that refers to it, and the folder outlives both.
class IconCapture : public ::testing::Test {
 protected:
  IconCapture() : fake(world) {
    auto& cameraObject = world.CreateObject("Camera");
    camera = &cameraObject.AddComponent<Camera>();
    // Four different, unusual values, so a camera left on black, white or a default colour can't
    // pass for a restored one.
    camera->backgroundColor = before;
    // The sword has a soft white edge and a half-covered coloured pixel beside its solid one.
    Prepared("Sword", {{0, 1, kSwordColour}, {3, 1, Color::White(), 0.5f}, {1, 2, kSwordColour, 0.5f}});
    // The objects' dabs are on separate pixels and none touches a corner. An opaque pixel in the
    // wrong place therefore tells which object was wrongly shown.
    Prepared("Shield", {{1, 1, {10, 20, 30, 255}}});
    Prepared("Bow", {{2, 1, {0, 0, 0, 255}}});
    backdrop = &world.CreateObject("Backdrop");
    auto& paint = backdrop->AddComponent<Paint>();
    paint.everywhere = true;
    paint.color = {90, 90, 90, 255};

    auto& tools = world.CreateObject("Capture");
    capturer = &tools.AddComponent<TransparentScreenCapture>();
    // Short, so that the cases that wait for a missing picture finish quickly. The limit runs on
    // real time, not on the world's clock.
    capturer->shotTimeLimit = 0.2f;
    capturer->takeScreenshot = [this](Camera& c, const fs::path& file) { return fake(c, file); };
    controller = &tools.AddComponent<IconCaptureController>();
    controller->iconFilename = "sword";
    controller->savePath = dir.path().string();
    controller->hiddenObjects = {backdrop->Handle()};
    controller->capturer = platform::scene::HandleOf(*capturer);
  }
  void Prepared(const char* name, std::vector<Paint::Dab> dabs) {
    auto& object = world.CreateObject(name);
    object.AddComponent<Paint>().dabs = std::move(dabs);
    controller_objects.push_back(&object);
  }
  // Hands the objects over in the order they were prepared, which fixes the numbering: Sword is
  // icon 1, Shield 2 and Bow 3.
  void SetUp() override {
    for (SceneObject* o : controller_objects) controller->objects.push_back(o->Handle());
  }
  // Frames of a whole second each: a limit counted on the world's clock would run out at once.
  void Run(float frameSeconds = 1.0f) {
    // The 30 real seconds guard against a capture that never ends. The assertion after the loop
    // reports that case, but it leaves only this helper, and the calling test goes on.
    const auto start = std::chrono::steady_clock::now();
    while (controller->IsCapturing() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
      world.Step(frameSeconds);
      // Late pictures become due as the frame count rises, so the fake has to be asked again after
      // each step.
      fake.Deliver();
    }
    ASSERT_FALSE(controller->IsCapturing());
  }
  // Empty when the file is missing, so a test can use the result directly as a check that icon n
  // was made.
  std::optional<PixelImage> Icon(int n) {
    auto bytes = platform::core::ReadTextFile(dir / ("sword_" + std::to_string(n) + ".png"));
    if (!bytes) return std::nullopt;
    return platform::render::DecodePng(*bytes);
  }
  std::vector<std::string> FilesLeft() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before tests compare them
    // with a list.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Checks the three things a capture changes for its own use: clear mode, background colour and
  // the backdrop's visibility. The fixture never sets the clear mode, so ProgramBackground here is
  // the camera's initial value.
  void ExpectSceneAsBefore(const char* when) {
    EXPECT_EQ(camera->clearMode, CameraClearMode::ProgramBackground) << when;
    EXPECT_EQ(camera->backgroundColor, before) << when;
    EXPECT_TRUE(backdrop->ActiveSelf()) << when;
  }

  TempDir dir;
  World world;
  FakeScreenshots fake;
  Camera* camera = nullptr;
  const CameraColor before{1, 2, 3, 4};
  SceneObject* backdrop = nullptr;
  std::vector<SceneObject*> controller_objects;
  TransparentScreenCapture* capturer = nullptr;
  IconCaptureController* controller = nullptr;
};

TEST_F(IconCapture, ThreeObjectsGiveThreeIconsEachShowingOnlyItsOwnObject) {
  ASSERT_TRUE(controller->Capture());
  // Checked before the first step: Capture() itself hides the objects, without waiting for a
  // frame.
  EXPECT_FALSE(backdrop->ActiveSelf()) << "hidden while the capture runs";
  Run();
  EXPECT_EQ(FilesLeft(), (std::vector<std::string>{"sword_1.png", "sword_2.png", "sword_3.png"}))
      << "no picture over black or white is left";
  // The solid pixel of each object, in icon order. Each icon must be opaque at its own entry and
  // fully clear at the other two.
  const int own[3][2] = {{0, 1}, {1, 1}, {2, 1}};
  for (int n = 1; n <= 3; ++n) {
    auto icon = Icon(n);
    ASSERT_TRUE(icon) << n;
    ASSERT_EQ(icon->Width(), 4);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{3, 0}, std::pair{0, 2}, std::pair{3, 2}})
      EXPECT_EQ(icon->At(x, y).a, 0) << "corner of icon " << n;
    for (int other = 0; other < 3; ++other)
      EXPECT_EQ(icon->At(own[other][0], own[other][1]).a, other == n - 1 ? 255 : 0) << "icon " << n;
  }
  auto sword = Icon(1);
  EXPECT_EQ(sword->At(0, 1), kSwordColour);
  EXPECT_EQ(sword->At(3, 1), (Color{255, 255, 255, 128})) << "a soft white edge stays white";
  // One step above the source red of 200: rounding to 100 and 228 in the two pictures leaves alpha
  // 127, and dividing by it gives 201.
  EXPECT_EQ(sword->At(1, 2), (Color{201, 100, 50, 127}));
  EXPECT_EQ(Icon(3)->At(2, 1), (Color{0, 0, 0, 255})) << "a black object is opaque";

  ExpectSceneAsBefore("after the capture");
  EXPECT_TRUE(controller_objects[2]->ActiveSelf()) << "the last object stays shown";
  EXPECT_FALSE(controller_objects[0]->ActiveSelf());
  ASSERT_EQ(controller->LastReport().written.size(), 3u);
  EXPECT_EQ(controller->LastReport().written[1].objectName, "Shield");
  EXPECT_EQ(controller->LastReport().written[1].file, dir / "sword_2.png");
}

// What happens to the second object's two shots, and whether its icon is still expected. The log
// text is looked for only when the icon is not made.
struct FailureCase {
  const char* what;
  Shot blackOfSecond, whiteOfSecond;
  bool secondMade;
  const char* logged;
  bool staleFiles = false;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class FailedShot : public IconCapture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedShot, IsSkippedAndTheOthersAreStillMade) {
  const FailureCase& c = GetParam();
  // Only requests 2 and 3 are disturbed. The cases that spoil the black shot leave request 3 as
  // Written, so it is harmless even if, with the white shot skipped, it falls to the third object.
  fake.behaviour = [&c](int index) {
    if (index == 2) return c.blackOfSecond;
    if (index == 3) return c.whiteOfSecond;
    return Shot::Written;
  };
  if (c.staleFiles) {
    // Left by an aborted run: whole pictures, which must not be taken for new ones.
    const std::string stale = *platform::render::EncodePng(PixelImage(4, 3, Color::White()));
    ASSERT_TRUE(platform::core::WriteFileAtomically(dir / "sword_2.png.blk", stale));
    ASSERT_TRUE(platform::core::WriteFileAtomically(dir / "sword_2.png.wht", stale));
  }
  LogCapture log({.silenceStderr = true});
  ASSERT_TRUE(controller->Capture());
  Run();
  EXPECT_TRUE(Icon(1)) << c.what;
  EXPECT_TRUE(Icon(3)) << c.what;
  EXPECT_EQ(fs::exists(dir / "sword_2.png"), c.secondMade) << c.what;
  EXPECT_EQ(controller->LastReport().written.size(), c.secondMade ? 3u : 2u);
  if (!c.secondMade) {
    EXPECT_TRUE(log.Contains(LogLevel::Error, c.logged)) << c.what;
    // The report names the icon that would have been written, not the temporary picture that
    // failed.
    EXPECT_EQ(controller->LastReport().skipped, std::vector<fs::path>{dir / "sword_2.png"});
  }
  ExpectSceneAsBefore(c.what);
  // The temporary pictures end in .blk and .wht after the icon's name, so any extension other than
  // .png is a leftover.
  for (const std::string& name : FilesLeft())
    EXPECT_EQ(fs::path(name).extension(), ".png") << name << " is left: " << c.what;
}

// The late case takes 30 frames of one world second each, far beyond 0.2 s on the world's clock,
// and must still succeed. It passes only because the limit is measured in real time.
INSTANTIATE_TEST_SUITE_P(
    Platform, FailedShot,
    ::testing::Values(
        FailureCase{"a shot that never appears is skipped after the limit", Shot::Never, Shot::Written, false,
                    "the picture over black: it did not appear within 0.2 s"},
        FailureCase{"a shot that never decodes is skipped", Shot::Garbage, Shot::Written, false,
                    "does not decode"},
        FailureCase{"pictures of two sizes are skipped", Shot::Written, Shot::Bigger, false,
                    "over black (4x3) and over white (5x3) differ in size"},
        FailureCase{"a request that fails at once is skipped", Shot::Written, Shot::Refused, false,
                    "no screenshot over white"},
        FailureCase{"files of an aborted run are not taken for new ones", Shot::Written, Shot::Never, false,
                    "the picture over white: it did not appear", true},
        FailureCase{"a shot that appears late but within the limit is made", Shot::Late, Shot::Late, true,
                    ""}), ::qelvar::support::CaseName<FailureCase>);

TEST_F(IconCapture, ABaseNameThatLeavesTheFolderIsRefusedBeforeAnythingMoves) {
  for (const char* name : {"../sword", "icons/sword", "icons\\sword", "..", "sw\nord"}) {
    // A new log for every name, so a message from an earlier name can't satisfy the check for this
    // one.
    LogCapture log({.silenceStderr = true});
    controller->iconFilename = name;
    EXPECT_FALSE(controller->Capture()) << name;
    EXPECT_TRUE(log.Contains(LogLevel::Error, "no capture")) << name;
    EXPECT_FALSE(controller->IsCapturing());
    EXPECT_TRUE(backdrop->ActiveSelf()) << name;
    EXPECT_EQ(fake.Taken(), 0) << name;
  }
  // Back to a good name, so the missing folder is the only reason left to refuse.
  controller->iconFilename = "sword";
  controller->savePath = (dir / "missing").string();
  EXPECT_FALSE(controller->Capture()) << "a folder that does not exist";

  controller->savePath = "";
  // IconFile only builds the path: no capture runs, and 7 is beyond the three objects. Joining an
  // empty folder with a slash would give /sword_7.png.
  EXPECT_EQ(controller->IconFile(7), fs::path("sword_7.png")) << "empty: the working folder, not the root";
  controller->savePath = "icons";
  EXPECT_EQ(controller->IconFile(7), fs::path("icons/sword_7.png"));
}

TEST_F(IconCapture, OneCaptureAtATimeAndNoneWithoutACapturerOrACamera) {
  LogCapture log({.silenceStderr = true});
  ASSERT_TRUE(controller->Capture());
  world.Step(1);
  EXPECT_FALSE(controller->Capture());
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "a capture is running"));
  // The capturer guards itself as well: a direct request during a capture gives back something
  // that isn't running, and no file appears for it.
  EXPECT_FALSE(capturer->CaptureScreenshot((dir / "other.png").string()).IsRunning());
  Run();
  EXPECT_EQ(controller->LastReport().written.size(), 3u) << "the first capture is undisturbed";
  EXPECT_FALSE(fs::exists(dir / "other.png"));

  controller->capturer = {};
  EXPECT_FALSE(controller->Capture());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no capturer"));
  // The capturer is put back first, so that the missing camera is the only cause of the next
  // refusal.
  controller->capturer = platform::scene::HandleOf(*capturer);
  world.Destroy(camera->Object());
  world.Step(1);
  EXPECT_FALSE(controller->Capture());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no camera"));
}

TEST_F(IconCapture, ACapturerDestroyedMidShotPutsTheCameraBackAndTheRestIsSkipped) {
  LogCapture log({.silenceStderr = true});
  fake.behaviour = [](int) { return Shot::Never; };
  // Longer than the 30 seconds Run() allows, so the capture can't pass by timing out: it has to
  // notice that the capturer is gone.
  capturer->shotTimeLimit = 60;
  ASSERT_TRUE(controller->Capture());
  world.Step(1);  // the shot over black is waiting
  ASSERT_EQ(fake.Taken(), 1);
  EXPECT_EQ(camera->clearMode, CameraClearMode::SolidColor);
  auto& spare = world.CreateObject("Spare");
  controller->objects.clear();  // the capture keeps the list it began with
  world.Destroy(*capturer);
  Run();
  ExpectSceneAsBefore("after the capturer went");
  EXPECT_TRUE(controller->LastReport().written.empty());
  // All three count as skipped, including the two whose shots were never requested, so written and
  // skipped together still cover the whole list.
  EXPECT_EQ(controller->LastReport().skipped.size(), 3u);
  EXPECT_TRUE(spare.ActiveSelf());
  EXPECT_TRUE(FilesLeft().empty());
}

// Here the controller is destroyed as well, so no component is left to finish the capture, and the
// scene must be restored as the two go away. Run() can't be used after that, since it reads the
// controller.
TEST_F(IconCapture, ACaptureCutShortPutsTheCameraAndTheHiddenObjectsBack) {
  fake.behaviour = [](int) { return Shot::Never; };
  capturer->shotTimeLimit = 60;
  ASSERT_TRUE(controller->Capture());
  world.Step(1);
  ASSERT_EQ(fake.Taken(), 1);
  ASSERT_FALSE(backdrop->ActiveSelf());
  world.Destroy(capturer->Object());  // the controller and the capturer both
  world.Step(1);
  ExpectSceneAsBefore("after the capture tools went");
  EXPECT_TRUE(FilesLeft().empty());
}

// The same capture through the real offscreen renderer: pictures over black and white, drawn.
TEST(IconCaptureOnScreen, SoftAndSolidPicturesComeOutOnATransparentBackground) {
  // SDL reads the variable when its video part starts, so it must be set before the renderer is
  // created. The last argument replaces a value already in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  platform::render::RendererSettings rs;
  rs.width = 64;
  rs.height = 64;
  rs.contentDir = QELVAR_TEST_DATA_DIR "/render";
  auto renderer = platform::render::Renderer::Create(rs);
  ASSERT_TRUE(renderer);
  TempDir dir;
  World world;
  // The screen gets a plain pointer. The renderer is declared before the world and is therefore
  // destroyed after it.
  platform::render::Screen::Of(world).Attach(renderer.get());
  auto& cameraObject = world.CreateObject("Camera");
  cameraObject.Local().position = {0, 0.5f, -5};
  auto& camera = cameraObject.AddComponent<Camera>();
  camera.orthographic = true;
  // Half the height of the view: 2 units fill 64 pixels, so a sprite of 1 unit covers about 32,
  // and raising the camera by 0.5 looks at the middle of a sprite standing on the origin.
  camera.orthographicSize = 1;
  auto picture = [&](const char* name, Color tint) {
    auto& o = world.CreateObject(name);
    auto& sprite = o.AddComponent<platform::render::SpriteRenderer>();
    sprite.image = "icons/square";
    sprite.width = sprite.height = 1;  // half the view: the corners stay empty
    sprite.style.tint = tint;
    return o.Handle();
  };
  auto& tools = world.CreateObject("Capture");
  auto& capturer = tools.AddComponent<TransparentScreenCapture>();
  auto& controller = tools.AddComponent<IconCaptureController>();
  controller.iconFilename = "gem";
  controller.savePath = dir.path().string();
  controller.capturer = platform::scene::HandleOf(capturer);
  controller.objects = {picture("Ruby", {220, 30, 40, 255}), picture("Ghost", {255, 255, 255, 128})};
  ASSERT_TRUE(controller.Capture());
  for (int i = 0; i < 100 && controller.IsCapturing(); ++i) world.Step(1.0f / 60);
  // Stops here unless both icons were written, because the reader below uses the file and the
  // decoded picture without checking them.
  ASSERT_EQ(controller.LastReport().written.size(), 2u);

  auto read = [&](const char* file) {
    return *platform::render::DecodePng(*platform::core::ReadTextFile(dir / file));
  };
  PixelImage ruby = read("gem_1.png"), ghost = read("gem_2.png");
  ASSERT_EQ(ruby.Width(), 64);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 63}, std::pair{63, 63}}) {
    EXPECT_EQ(ruby.At(x, y), Color::Clear());
    EXPECT_EQ(ghost.At(x, y), Color::Clear());
  }
  EXPECT_EQ(ruby.At(32, 32), (Color{220, 30, 40, 255}));
  Color soft = ghost.At(32, 32);
  EXPECT_EQ(soft.r, 255) << "a half-covered white pixel is white";
  // The renderer blends in whole byte steps, so the alpha worked back from two pictures may be
  // slightly off 128. The opaque ruby needs no such margin: it looks the same over both
  // backgrounds.
  EXPECT_NEAR(soft.a, 128, 2) << "at half alpha";
  EXPECT_EQ(camera.clearMode, CameraClearMode::ProgramBackground);
}

}  // namespace
}  // namespace qelvar::util
