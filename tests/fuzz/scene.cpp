// One scene or screen file: the input is the bytes of scenes/fuzz.json in a
// content folder that otherwise holds the sample game's templates, animators,
// screens and icons. It is loaded with every component type the game registers,
// as the game loads a scene, and the world then runs a few frames.

#include <cstdlib>
#include <filesystem>

#include "battle/battle_components.h"
#include "fuzz/fuzz_support.h"
#include "platform/audio/sound_source.h"
#include "platform/render/render_components.h"
#include "platform/scene/camera.h"
#include "platform/scene/world.h"
#include "platform/widgets/widget_components.h"
#include "ui/ui_components.h"
#include "util/audio_settings.h"
#include "util/following_camera.h"
#include "util/icon_capture_controller.h"
#include "util/input_mobile_controls.h"

using namespace qelvar;
namespace fs = std::filesystem;

namespace {

fs::path contentDir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLogs();
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  contentDir = fuzz::FreshFolder("scene") / "content";
  const fs::path sample = QELVAR_CONTENT_DIR;
  fs::create_directories(contentDir / "scenes");
  for (const char* folder : {"icons", "screens", "data", "languages"})
    fs::create_directory_symlink(sample / folder, contentDir / folder);
  for (const char* folder : {"prefabs", "animators", "battle"})
    fs::create_directory_symlink(sample / "scenes" / folder, contentDir / "scenes" / folder);

  platform::scene::RegisterSceneComponents();
  platform::widgets::RegisterWidgetComponents();
  platform::render::RegisterRenderComponents();
  platform::audio::RegisterAudioComponents();
  battle::RegisterBattleComponents();
  ui::RegisterUiComponents();
  util::RegisterAudioSettingComponents();
  util::RegisterInputHelperComponents();
  util::RegisterFollowingCameraComponents();
  util::RegisterIconCaptureComponents();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteBytes(contentDir / "scenes" / "fuzz.json", fuzz::AsText(data, size));
  platform::scene::World world({.contentDir = contentDir});
  if (!world.LoadScene("fuzz")) return 0;
  for (int frame = 0; frame < 3; ++frame) world.Step(1.0f / 30);
  return 0;
}
