#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/object_handle.h"
#include "platform/scene/routine.h"

namespace qelvar::platform::scene {
class JsonReader;
}

namespace qelvar::util {

class TransparentScreenCapture;

// An authoring tool in a scene set up for it: shows each prepared object alone in front of the
// capturer's camera and saves a transparent picture of it as <savePath>/<iconFilename>_<n>.png,
// numbered from startNameCount in the order of the list.
class IconCaptureController : public platform::scene::Component {
 public:
  std::string iconFilename;  // base name of the files: no folder, ".." or control character
  std::int32_t startNameCount = 1;
  std::vector<platform::scene::ObjectHandle> objects;
  std::vector<platform::scene::ObjectHandle> hiddenObjects;  // hidden while a capture runs
  std::string savePath;                                      // an existing folder; empty: the working folder
  platform::scene::ComponentHandle<TransparentScreenCapture> capturer;

  struct Icon {
    std::string objectName;
    std::filesystem::path file;
  };
  // What a capture made; a skipped icon leaves no file.
  struct Report {
    std::vector<Icon> written;
    std::vector<std::filesystem::path> skipped;
  };

  // Starts the capture of every object. Refused with a log line (false) while one runs, for a base
  // name or folder that cannot be used, or without a capturer or a camera.
  bool Capture();
  bool IsCapturing() const { return running_.IsRunning(); }
  const Report& LastReport() const { return report_; }

  // The file of the icon numbered `number`.
  std::filesystem::path IconFile(std::int64_t number) const;
  // Why a base name cannot be used, or empty when it can.
  static std::string BaseNameFault(std::string_view baseName);

  void OnDestroy() override;
  void Read(platform::scene::JsonReader& reader);

 private:
  platform::scene::Routine CaptureAll();
  platform::scene::RoutineHandle running_;
  Report report_;
};

// Registers "IconCaptureController" and "TransparentScreenCapture" for scene files.
void RegisterIconCaptureComponents();

}  // namespace qelvar::util
