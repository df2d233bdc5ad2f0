#include <iostream>

#include <CLI/CLI.hpp>

#include "gallery.h"

int main(int argc, char** argv) {
  qelvar::gallery::GalleryOptions options;
  options.contentDir = QELVAR_CONTENT_DIR;
  std::string screenshot;
  CLI::App app{"The engine's widgets and dialogs on one screen"};
  app.option_defaults()->always_capture_default();
  app.add_option("--content", options.contentDir, "content folder")
      ->default_str("the sample game")
      ->check(CLI::ExistingDirectory);
  app.add_option("--screen", options.screen, "screen file under content/screens, without .json");
  app.add_option("--screenshot", screenshot, "draw offscreen, write this PNG and exit")
      ->default_str("none: a window");
  app.add_option("--width", options.width, "window or picture width")->check(CLI::Range(64, 8192));
  app.add_option("--height", options.height, "window or picture height")->check(CLI::Range(64, 8192));
  app.add_option("--frames", options.frames, "frames before the screenshot")->check(CLI::Range(1, 10000));
  app.add_flag("!--no-dialogs", options.openDialogs, "keep the dialogs closed in the screenshot");
  CLI11_PARSE(app, argc, argv);
  if (!screenshot.empty()) options.screenshot = screenshot;
  return qelvar::gallery::RunGallery(options);
}
