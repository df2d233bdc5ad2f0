#pragma once
// `qelvar-content icons`: runs a capture scene headless. It alone of the tool's commands draws
// scenes, so it links the engine in a library of its own and the others stay free of it.

#include <filesystem>
#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace qelvar::content {

struct IconsOptions {
  std::filesystem::path contentDir;  // empty: content/ of the working folder, else the sample game
  std::string scene;                 // a scene name: <contentDir>/scenes/<scene>.json
  std::filesystem::path outDir;      // empty: each controller's own savePath
  int size = 256;                    // pixels, width and height of every icon
};

// Loads the scene with an offscreen screen of the icon size and runs each IconCaptureController in
// it, one after the other, printing every icon written. 0 when every icon was made.
int RunIcons(const IconsOptions& options, std::ostream& out, std::ostream& err);

// The `icons` subcommand on the tool's command line.
class IconsCommand {
 public:
  explicit IconsCommand(CLI::App& app);
  // Chosen on the command line.
  explicit operator bool() const;
  int Run() const;

 private:
  CLI::App* command_;
  IconsOptions options_;
};

}  // namespace qelvar::content
