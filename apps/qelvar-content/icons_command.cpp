/*
 * Turns a capture scene into PNG icons without opening a window, as a subcommand of a larger tool.
 * IconsCommand adds its options on construction, so it must exist before the command line is
 * parsed; afterwards its bool tells whether it was chosen, and Run passes the parsed options to
 * RunIcons. That function attaches an offscreen renderer to a world's screen, loads the scene and
 * steps the world until each capture controller is done. Setup failures end it early, while a
 * controller that refuses only marks the run as failed.
 */
#include "icons_command.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/render/render_components.h"
#include "platform/render/renderer.h"
#include "platform/render/screen.h"
#include "platform/scene/world.h"
#include "util/icon_capture_controller.h"

namespace qelvar::content {

namespace fs = std::filesystem;

namespace {

fs::path ContentDir(const fs::path& chosen) {
  if (!chosen.empty()) return chosen;
  if (fs::is_directory("content/data")) return "content";
  return QELVAR_CONTENT_DIR;
}

bool MakeFolder(const fs::path& dir, std::ostream& err) {
  std::error_code ec;
  // The error code decides, not the return value: create_directories returns false for a folder
  // that already exists, which is fine here.
  fs::create_directories(dir, ec);
  if (!ec) return true;
  err << "qelvar-content: cannot make the folder " << dir.string() << ": " << ec.message() << "\n";
  return false;
}

}  // namespace

int RunIcons(const IconsOptions& o, std::ostream& out, std::ostream& err) {
  const fs::path contentDir = ContentDir(o.contentDir);
  platform::render::RendererSettings rs;
  rs.width = rs.height = o.size;
  rs.window = false;
  rs.contentDir = contentDir;
  std::string error;
  // Made before the world, so that it outlives the world that draws into it.
  std::unique_ptr<platform::render::Renderer> renderer = platform::render::Renderer::Create(rs, &error);
  if (!renderer) {
    err << "qelvar-content: no offscreen picture to draw into: " << error << "\n";
    return 1;
  }
  // Both registrations come before LoadScene, so that the component types are known when the
  // scene's objects are made.
  platform::render::RegisterRenderComponents();
  util::RegisterIconCaptureComponents();
  platform::scene::World world({.contentDir = contentDir});
  platform::render::Screen::Of(world).Attach(renderer.get());

  if (!world.LoadScene(o.scene)) {
    err << "qelvar-content: no capture scene '" << o.scene << "' in " << (contentDir / "scenes").string()
        << "\n";
    return 1;
  }
  std::vector<util::IconCaptureController*> controllers =
      world.FindComponents<util::IconCaptureController>(true);
  if (controllers.empty()) {
    err << "qelvar-content: the scene '" << o.scene << "' has no IconCaptureController\n";
    return 1;
  }
  if (!o.outDir.empty() && !MakeFolder(o.outDir, err)) return 1;

  std::size_t written = 0, skipped = 0;
  bool refused = false;
  for (util::IconCaptureController* controller : controllers) {
    // Replaces the path in the loaded scene only, not in its file. Without --out each controller
    // keeps its own path, and that folder is made on the next line.
    if (!o.outDir.empty()) controller->savePath = o.outDir.string();
    if (!controller->savePath.empty() && !MakeFolder(controller->savePath, err)) return 1;
    // One refusal does not stop the others; it is remembered for the exit code.
    if (!controller->Capture()) {
      refused = true;
      continue;
    }
    while (controller->IsCapturing()) world.Step(1.0f / 60);
    // A capture runs over several steps of the world, so the report is read only after IsCapturing
    // has turned false.
    for (const auto& icon : controller->LastReport().written)
      out << icon.file.string() << "\t" << icon.objectName << "\n";
    written += controller->LastReport().written.size();
    skipped += controller->LastReport().skipped.size();
  }
  out << written << (written == 1 ? " icon" : " icons") << " written";
  if (skipped > 0) out << ", " << skipped << " skipped";
  out << "\n";
  platform::render::Screen::Of(world).Attach(nullptr);
  // Skipped objects fail the run as a refusal does, even when other icons were written.
  return refused || skipped > 0 ? 1 : 0;
}

// CLI11 keeps references to the members of options_ and fills them during the parse, so this
// object must stay in place and alive until then.
IconsCommand::IconsCommand(CLI::App& app)
    : command_(app.add_subcommand(
          "icons",
          "Run a capture scene headless: each prepared object of its IconCaptureController "
          "becomes a transparent PNG icon, <base>_<n>.png.")) {
  command_->add_option("SCENE", options_.scene, "a scene of the content folder, e.g. character_icons")
      ->required()
      ->type_name("SCENE");
  command_
      ->add_option("--out", options_.outDir,
                   "write the icons into DIR (made when missing) instead of the "
                   "scene's savePath")
      ->type_name("DIR");
  command_->add_option("--size", options_.size, "width and height of the icons in pixels")
      ->check(CLI::Range(8, 4096))
      ->capture_default_str();
  command_
      ->add_option("--content", options_.contentDir,
                   "content folder (holding scenes/); default: the sample game")
      ->check(CLI::ExistingDirectory);
}

// Means something only after the parse; before that it is false.
IconsCommand::operator bool() const {
  return command_->parsed();
}

int IconsCommand::Run() const {
  return RunIcons(options_, std::cout, std::cerr);
}

}  // namespace qelvar::content
