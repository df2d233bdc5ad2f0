/*
 * Produces a picture with transparency from a camera by rendering it over black and over white and
 * working out each pixel's coverage from the difference. CaptureScreenshot starts the routine
 * Shot, which takes each screenshot to a temporary file, lets AwaitPicture wait until it decodes,
 * merges the pair with Combine and writes the PNG. Only one shot runs at a time, since it changes
 * the camera's clear settings for its whole length. The outcome is left in lastWritten_, which a
 * caller reads after waiting for the returned routine.
 */
#include "util/transparent_screen_capture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/render/screen.h"
#include "platform/scene/camera.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace qelvar::util {

namespace fs = std::filesystem;
using platform::render::Color;
using platform::render::PixelImage;
using platform::scene::Camera;
using platform::scene::ComponentHandle;
using platform::scene::Routine;

namespace {

void RemoveQuietly(const fs::path& file) {
  // The error is dropped on purpose of the overload: a file that is not there needs no removal and
  // must not throw.
  std::error_code ec;
  fs::remove(file, ec);
}

// Puts the camera's clear settings back on every way out of a shot, a stopped routine included.
class CameraClearRestore {
 public:
  explicit CameraClearRestore(Camera& camera)
      : camera_(platform::scene::HandleOf(camera)), mode_(camera.clearMode), color_(camera.backgroundColor) {}
  ~CameraClearRestore() { Restore(); }
  CameraClearRestore(const CameraClearRestore&) = delete;
  CameraClearRestore& operator=(const CameraClearRestore&) = delete;
  void Restore() {
    if (Camera* camera = camera_.Get()) {
      camera->clearMode = mode_;
      camera->backgroundColor = color_;
    }
    // Letting go of the camera makes Restore work once; the destructor's later call cannot undo
    // settings changed since.
    camera_.Reset();
  }

 private:
  ComponentHandle<Camera> camera_;
  platform::scene::CameraClearMode mode_;
  platform::scene::CameraColor color_;
};

// The two screenshots of a shot: gone before it starts, so a file left by an aborted run is never
// taken for a new one, and gone after it, however it ends.
class TemporaryFiles {
 public:
  explicit TemporaryFiles(std::vector<fs::path> files) : files_(std::move(files)) { RemoveAll(); }
  ~TemporaryFiles() { RemoveAll(); }
  TemporaryFiles(const TemporaryFiles&) = delete;
  TemporaryFiles& operator=(const TemporaryFiles&) = delete;
  void RemoveAll() {
    for (const auto& file : files_) RemoveQuietly(file);
  }

 private:
  std::vector<fs::path> files_;
};

std::string Seconds(float seconds) {
  return fmt::format("{:g} s", seconds);
}

}  // namespace

// Example: a half-covered red pixel is (128, 0, 0) over black and (255, 127, 127) over white.
// Alpha is 255 + 128 - 255 = 128, and red becomes (128 * 255 + 64) / 128 = 255, so the result is
// pure red at alpha 128.
Color TransparentScreenCapture::GetColor(Color b, Color w) {
  // Alpha is b.red + 1 - w.red. In 8-bit steps that is 255 + b.r - w.r, which rounding in the two
  // renders can push past 255: stored unclamped it would wrap and punch holes into opaque areas.
  const int alpha = std::clamp(255 + static_cast<int>(b.r) - static_cast<int>(w.r), 0, 255);
  // This case must come before the division by alpha below.
  if (alpha == 0) return Color::Clear();
  if (alpha == 255) return {b.r, b.g, b.b, 255};
  // Over black the colour is already multiplied by the coverage; beside a straight alpha it would
  // darken every soft edge a second time.
  auto straight = [alpha](std::uint8_t c) {
    // Adding alpha / 2 rounds to the nearest step. The limit of 255 is needed when a channel
    // exceeds alpha: 130 at alpha 128 would give 259 and wrap in 8 bits.
    return static_cast<std::uint8_t>(std::min(255, (static_cast<int>(c) * 255 + alpha / 2) / alpha));
  };
  return {straight(b.r), straight(b.g), straight(b.b), static_cast<std::uint8_t>(alpha)};
}

std::optional<PixelImage> TransparentScreenCapture::Combine(const PixelImage& overBlack,
                                                            const PixelImage& overWhite) {
  // Pixels are compared by position, so pictures of different sizes cannot be merged.
  if (overBlack.Width() != overWhite.Width() || overBlack.Height() != overWhite.Height()) return std::nullopt;
  PixelImage out = overWhite;
  for (int i = 0; i < out.Width(); ++i)
    for (int j = 0; j < out.Height(); ++j) {
      Color b = overBlack.At(i, j);
      if (b != Color::Clear()) out.Set(i, j, GetColor(b, overWhite.At(i, j)));
    }
  return out;
}

Camera* TransparentScreenCapture::CaptureCamera() const {
  if (Camera* camera = targetCamera.Get()) return camera;
  return Camera::Main(World());
}

void TransparentScreenCapture::Awake() {
  // Keeps hold of the main camera found now, so a later change of main camera does not switch the
  // target while this one lives.
  if (!targetCamera.IsAlive())
    if (Camera* main = Camera::Main(World())) targetCamera = platform::scene::HandleOf(*main);
}

void TransparentScreenCapture::OnDestroy() {
  running_.Stop();
}

bool TransparentScreenCapture::CaptureScreenWithCameraColor(Color color, const fs::path& fileName) {
  Camera* camera = CaptureCamera();
  if (!camera) {
    platform::core::LogError("TransparentScreenCapture: no camera to render");
    return false;
  }
  camera->backgroundColor = {color.r, color.g, color.b, color.a};
  // When takeScreenshot is set it replaces the screen, and its result decides alone.
  if (takeScreenshot) return takeScreenshot(*camera, fileName);
  auto& screen = platform::render::Screen::Of(World());
  // This text is logged when RenderCamera fails, because SaveScreenshot is then not called to
  // replace it.
  std::string error = "no screen to render into";
  if (screen.RenderCamera(*camera) && screen.SaveScreenshot(fileName, &error)) return true;
  platform::core::LogError(
      fmt::format("TransparentScreenCapture: no screenshot '{}': {}", fileName.string(), error));
  return false;
}

platform::scene::RoutineHandle TransparentScreenCapture::CaptureScreenshot(const std::string& fileName) {
  if (IsCapturing()) {
    platform::core::LogWarning(
        fmt::format("TransparentScreenCapture: a capture is running; '{}' is not made", fileName));
    return {};
  }
  if (!CaptureCamera()) {
    platform::core::LogError(fmt::format("TransparentScreenCapture: no camera; '{}' is not made", fileName));
    return {};
  }
  // Reset before the routine starts, so a shot that stops early cannot pass off the previous
  // success as its own.
  lastWritten_ = false;
  running_ = StartRoutine(Shot(fileName));
  return running_;
}

// The path is held by value because the routine outlives the call. The two references point into
// Shot, which stays suspended with its locals alive while it waits for this routine; an empty
// `out` at the end means failure, with the reason in `fault`.
Routine TransparentScreenCapture::AwaitPicture(fs::path file, std::optional<PixelImage>& out,
                                               std::string& fault) {
  // Real time: a shot must not wait for ever when the game is paused, nor end early when frames
  // are stepped faster than a screenshot is written.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(shotTimeLimit));
  fault = "it did not appear";
  std::optional<std::string> tried;  // the bytes that did not decode: not decoded again
  for (;;) {
    std::error_code ec;
    if (fs::exists(file, ec)) {
      // Only a picture that decodes counts: the file may still be being written.
      std::string why;
      // Unchanged bytes are skipped, while a file that has grown since the last frame is decoded
      // again.
      if (auto bytes = platform::core::ReadTextFile(file, &why); bytes && bytes != tried) {
        if (auto picture = platform::render::DecodePng(*bytes, &why)) {
          out = std::move(picture);
          co_return;
        }
        tried = std::move(bytes);
      }
      // When nothing new was tried, the reason from the earlier attempt stays.
      if (!why.empty()) fault = "it does not decode (" + why + ")";
    }
    // Checked after the attempt, so the file is looked at once more even when the limit passed
    // during the last frame.
    if (Clock::now() >= deadline) co_return;
    co_await platform::scene::NextFrame();
  }
}

Routine TransparentScreenCapture::Shot(fs::path file) {
  // Both names extend the target's: "icon_1.png" gives "icon_1.png.blk" and "icon_1.png.wht" in
  // the same folder.
  const fs::path black = file.string() + ".blk", white = file.string() + ".wht";
  auto skip = [&](const std::string& why) {
    platform::core::LogError(fmt::format("TransparentScreenCapture: '{}' skipped: {}", file.string(), why));
  };
  Camera* camera = CaptureCamera();
  ComponentHandle<Camera> cameraHandle = platform::scene::HandleOf(*camera);
  // Must be built before clearMode changes below, as it records the settings to put back.
  CameraClearRestore restore(*camera);
  TemporaryFiles temporaries({black, white});
  // The background colour has to fill everything behind the objects, or the two renders would not
  // differ there.
  camera->clearMode = platform::scene::CameraClearMode::SolidColor;
  co_await platform::scene::WaitForEndOfFrame();

  std::optional<PixelImage> overBlack, overWhite;
  std::string fault;
  // Checked after each wait for the end of a frame. Without it CaptureCamera could fall back to
  // the main camera, whose settings were not saved.
  if (!cameraHandle) co_return skip("the camera is gone");
  if (!CaptureScreenWithCameraColor(Color::Black(), black)) co_return skip("no screenshot over black");
  co_await AwaitPicture(black, overBlack, fault);
  if (!overBlack)
    co_return skip(fmt::format("the picture over black: {} within {}", fault, Seconds(shotTimeLimit)));

  co_await platform::scene::WaitForEndOfFrame();
  if (!cameraHandle) co_return skip("the camera is gone");
  if (!CaptureScreenWithCameraColor(Color::White(), white)) co_return skip("no screenshot over white");
  co_await AwaitPicture(white, overWhite, fault);
  if (!overWhite)
    co_return skip(fmt::format("the picture over white: {} within {}", fault, Seconds(shotTimeLimit)));

  // Both pictures are in memory now, so the files and the changed camera settings are not needed
  // while the icon is computed and written.
  temporaries.RemoveAll();
  restore.Restore();
  std::optional<PixelImage> icon = Combine(*overBlack, *overWhite);
  if (!icon)
    co_return skip(fmt::format("the pictures over black ({}x{}) and over white ({}x{}) differ in size",
                               overBlack->Width(), overBlack->Height(), overWhite->Width(),
                               overWhite->Height()));
  std::string error;
  std::optional<std::string> png = platform::render::EncodePng(*icon, &error);
  if (!png || !platform::core::WriteFileAtomically(file, *png, &error))
    co_return skip("cannot write it: " + error);
  // Reached only after the write succeeded; each skip above leaves the flag false.
  lastWritten_ = true;
}

void TransparentScreenCapture::Read(platform::scene::JsonReader& r) {
  r.ComponentRef("targetCamera", targetCamera, "Camera");
  shotTimeLimit = r.Float("shotTimeLimit", shotTimeLimit);
  // Written as a negated comparison so that NaN is refused too. Infinity is refused because the
  // limit is converted to a clock duration.
  if (!(shotTimeLimit > 0) || !std::isfinite(shotTimeLimit)) {
    r.Error("shotTimeLimit", "must be a number of seconds above 0");
    shotTimeLimit = 10;
  }
}

}  // namespace qelvar::util
