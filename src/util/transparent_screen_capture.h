#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/render/color.h"
#include "platform/render/pixel_image.h"
#include "platform/scene/component.h"
#include "platform/scene/object_handle.h"
#include "platform/scene/routine.h"

namespace qelvar::platform::scene {
class Camera;
class JsonReader;
}  // namespace qelvar::platform::scene

namespace qelvar::util {

// Makes one picture with a transparent background from two renders of a camera, one over black
// and one over white: where they differ, the background shows through.
class TransparentScreenCapture : public platform::scene::Component {
 public:
  // The main camera when none is set at creation.
  platform::scene::ComponentHandle<platform::scene::Camera> targetCamera;
  // Seconds of real time a screenshot may take to appear and decode before its picture is skipped.
  float shotTimeLimit = 10;
  // Renders the camera once and has the platform write the screen to the file, perhaps frames
  // later; false when even the request fails. Unset: through the world's render::Screen.
  std::function<bool(platform::scene::Camera&, const std::filesystem::path&)> takeScreenshot;

  // Starts the transparent capture into fileName; awaiting the handle waits for its end. Refused,
  // with a log line and a handle that is not running, while another capture runs or without a camera.
  platform::scene::RoutineHandle CaptureScreenshot(const std::string& fileName);
  bool IsCapturing() const { return running_.IsRunning(); }
  // Whether the last capture that ended wrote its file.
  bool LastCaptureWritten() const { return lastWritten_; }

  // Sets the camera's background colour, renders the camera once and has the screenshot written.
  bool CaptureScreenWithCameraColor(platform::render::Color color, const std::filesystem::path& fileName);
  // The target camera, else the main one; null when the world has none.
  platform::scene::Camera* CaptureCamera() const;

  // The output colour of a pixel seen as colorWhenBlack over black and colorWhenWhite over white.
  static platform::render::Color GetColor(platform::render::Color colorWhenBlack,
                                          platform::render::Color colorWhenWhite);
  // The picture over black made transparent where the background showed; nullopt when the two
  // pictures differ in size.
  static std::optional<platform::render::PixelImage> Combine(const platform::render::PixelImage& overBlack,
                                                             const platform::render::PixelImage& overWhite);

  void Awake() override;
  void OnDestroy() override;
  void Read(platform::scene::JsonReader& reader);

 private:
  platform::scene::Routine Shot(std::filesystem::path file);
  platform::scene::Routine AwaitPicture(std::filesystem::path file,
                                        std::optional<platform::render::PixelImage>& out, std::string& fault);
  platform::scene::RoutineHandle running_;
  bool lastWritten_ = false;
};

}  // namespace qelvar::util
