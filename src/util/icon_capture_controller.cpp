/*
 * Makes a series of icon pictures by showing one listed object at a time and handing each shot to
 * a TransparentScreenCapture. Capture checks the settings first and then starts CaptureAll, a
 * routine that spreads the work over many frames and waits for each shot to end before it shows
 * the next object. Results collect in report_ as the routine goes, so the report is complete only
 * once IsCapturing is false. The object and component handles are resolved again after a wait,
 * since the scene can change between frames.
 */
#include "util/icon_capture_controller.h"

#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "platform/core/log.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "util/transparent_screen_capture.h"

namespace qelvar::util {

namespace fs = std::filesystem;
using platform::scene::ObjectHandle;
using platform::scene::Routine;
using platform::scene::SceneObject;

namespace {

// Hides objects for the length of a capture and shows each as it was before on every way out, a
// failed shot or a stopped routine included.
class HiddenWhileCapturing {
 public:
  explicit HiddenWhileCapturing(const std::vector<ObjectHandle>& objects) {
    for (const ObjectHandle& handle : objects)
      if (SceneObject* object = handle.Get()) {
        // The state must be read before SetActive(false), or the object would be remembered as
        // hidden.
        kept_.emplace_back(handle, object->ActiveSelf());
        object->SetActive(false);
      }
  }
  ~HiddenWhileCapturing() { Restore(); }
  HiddenWhileCapturing(const HiddenWhileCapturing&) = delete;
  HiddenWhileCapturing& operator=(const HiddenWhileCapturing&) = delete;
  void Restore() {
    for (auto& [handle, wasActive] : kept_)
      if (SceneObject* object = handle.Get(); object && !object->IsDestroying()) object->SetActive(wasActive);
    // Emptying the list makes a second call do nothing, so the destructor can follow an explicit
    // Restore.
    kept_.clear();
  }

 private:
  std::vector<std::pair<ObjectHandle, bool>> kept_;
};

void Refuse(const std::string& why) {
  platform::core::LogError("IconCaptureController: " + why + "; no capture");
}

}  // namespace

std::string IconCaptureController::BaseNameFault(std::string_view name) {
  if (name.find_first_of("/\\") != std::string_view::npos) return "holds a path separator";
  if (name.find("..") != std::string_view::npos) return "holds \"..\"";
  // Where char is signed, the bytes of a non-ASCII UTF-8 letter are negative; without the cast
  // they would count as below 0x20.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "holds a control character";
  return {};
}

// With the base name "icon" and number 3 this gives "icon_3.png", put under savePath when one is
// set.
fs::path IconCaptureController::IconFile(std::int64_t number) const {
  fs::path name = iconFilename + "_" + std::to_string(number) + ".png";
  return savePath.empty() ? name : fs::path(savePath) / name;
}

bool IconCaptureController::Capture() {
  if (IsCapturing()) {
    platform::core::LogWarning("IconCaptureController: a capture is running; this one is ignored");
    return false;
  }
  if (std::string fault = BaseNameFault(iconFilename); !fault.empty()) {
    Refuse(fmt::format("the base name '{}' {}", iconFilename, fault));
    return false;
  }
  std::error_code ec;
  // The error_code overload reports a failed lookup as false instead of throwing.
  if (!savePath.empty() && !fs::is_directory(savePath, ec)) {
    Refuse(fmt::format("the folder '{}' does not exist", savePath));
    return false;
  }
  TransparentScreenCapture* shooter = capturer.Get();
  if (!shooter) {
    Refuse("no capturer");
    return false;
  }
  if (!shooter->CaptureCamera()) {
    Refuse("no camera");
    return false;
  }
  // Cleared only after the checks, so a refused call leaves the previous report as it was.
  report_ = {};
  running_ = StartRoutine(CaptureAll());
  return true;
}

Routine IconCaptureController::CaptureAll() {
  HiddenWhileCapturing hidden(hiddenObjects);
  const std::vector<ObjectHandle> shown = objects;  // as the capture began
  std::int64_t nameCount = startNameCount;
  // The number advances for a skipped object too: starting at 5 with the second of three objects
  // gone, 5 and 7 can be written and 6 stays a gap.
  for (std::size_t count = 0; count < shown.size(); ++count, ++nameCount) {
    const fs::path file = IconFile(nameCount);
    for (const ObjectHandle& handle : shown)
      if (SceneObject* other = handle.Get()) other->SetActive(false);
    SceneObject* object = shown[count].Get();
    TransparentScreenCapture* shooter = capturer.Get();
    if (!object || !shooter) {
      platform::core::LogWarning(fmt::format(
          "IconCaptureController: {} is gone; '{}' is not made",
          object ? "the capturer" : "object " + std::to_string(count + 1) + " of the list", file.string()));
      report_.skipped.push_back(file);
      continue;
    }
    // Copied before the wait, because the object may be destroyed by the time the shot ends.
    const std::string name = object->Name();
    object->SetActive(true);
    platform::scene::RoutineHandle shot = shooter->CaptureScreenshot(file.string());
    co_await shot;
    shooter = capturer.Get();
    if (shooter && shooter->LastCaptureWritten()) {
      report_.written.push_back({name, file});
    } else {
      report_.skipped.push_back(file);
    }
  }
  co_await platform::scene::WaitForEndOfFrame();
  hidden.Restore();
}

void IconCaptureController::OnDestroy() {
  running_.Stop();
}

void IconCaptureController::Read(platform::scene::JsonReader& r) {
  iconFilename = r.String("iconFilename", iconFilename);
  // Capture checks the name again, as the public field can change after loading.
  if (std::string fault = BaseNameFault(iconFilename); !fault.empty())
    r.Error("iconFilename", "the base name " + fault);
  startNameCount = r.Int("startNameCount", startNameCount);
  r.ObjectRefList("objects", objects);
  r.ObjectRefList("hiddenObjects", hiddenObjects);
  savePath = r.String("savePath", savePath);
  r.ComponentRef("capturer", capturer, "TransparentScreenCapture");
}

void RegisterIconCaptureComponents() {
  platform::scene::ComponentRegistry::Register<IconCaptureController>("IconCaptureController");
  platform::scene::ComponentRegistry::Register<TransparentScreenCapture>("TransparentScreenCapture");
}

}  // namespace qelvar::util
