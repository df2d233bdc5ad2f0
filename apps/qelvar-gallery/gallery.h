#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qelvar::gallery {

struct GalleryOptions {
  std::filesystem::path contentDir;
  std::string screen = "gallery";        // content/screens/<screen>.json
  std::optional<std::filesystem::path> screenshot;  // draw offscreen, save this PNG and stop
  int width = 1280;
  int height = 720;
  int frames = 3;                         // frames stepped before the screenshot
  bool openDialogs = true;                // show both dialogs in a screenshot
};

// Shows every widget and the dialogs on a screen file, in a window or headless. Returns the
// process exit code; faults are printed.
int RunGallery(const GalleryOptions& options);

}  // namespace qelvar::gallery
