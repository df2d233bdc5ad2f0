/*
 * Answers named button and axis queries from one of two sources, chosen anew on each call by
 * IsSimulated. The simulated source is a pair of static maps that the Set methods write; the other
 * is the platform input of the world last given to UseWorld, with buttons looked up through
 * InputSettingManager when one exists. Presses and releases are stored as frame numbers, so the
 * Down and Up queries need no reset at the end of a frame. With no world in use, platform queries
 * give neutral values and the frame number is 0.
 */
#include "util/input_manager.h"

#include "platform/input/input.h"
#include "platform/scene/world.h"
#include "util/input_setting_manager.h"

namespace qelvar::util {

std::map<std::string, SimulateButton, std::less<>> InputManager::simulateInputs;
std::map<std::string, SimulateAxis, std::less<>> InputManager::simulateAxis;
bool InputManager::useMobileInputOnNonMobile = false;

namespace {
platform::scene::World* gWorld = nullptr;

// Lives in the used world; clears the link when the world ends.
class InputManagerLink : public platform::scene::WorldSystem {
 public:
  explicit InputManagerLink(platform::scene::World& world) : world_(&world) {}
  ~InputManagerLink() override {
    // The comparison keeps the end of an older world from dropping a newer one that has since been
    // put in use.
    if (gWorld == world_) gWorld = nullptr;
  }

 private:
  platform::scene::World* world_;
};

SimulateButton& ButtonMadeOnDemand(std::string_view name) {
  auto it = InputManager::simulateInputs.find(name);
  // The transparent comparator finds a string_view without a copy; a std::string is built only
  // when the name is new.
  if (it == InputManager::simulateInputs.end()) it = InputManager::simulateInputs.emplace(std::string(name), SimulateButton{}).first;
  return it->second;
}

const SimulateButton* FindButton(std::string_view name) {
  auto it = InputManager::simulateInputs.find(name);
  return it == InputManager::simulateInputs.end() ? nullptr : &it->second;
}
}  // namespace

void InputManager::UseWorld(platform::scene::World& world) {
  world.System<InputManagerLink>();
  gWorld = &world;
}

platform::scene::World* InputManager::CurrentWorld() { return gWorld; }

platform::input::Input* InputManager::PlatformInput() {
  return gWorld ? &platform::input::Input::Of(*gWorld) : nullptr;
}

int32_t InputManager::CurrentFrame() {
  return gWorld ? static_cast<int32_t>(gWorld->FrameCount()) : 0;
}

bool InputManager::IsSimulated() {
  auto* input = PlatformInput();
  return useMobileInputOnNonMobile || (input && input->isMobilePlatform);
}

// The raw flag matters only for platform input; a simulated axis gives the last value written, or
// 0 if none was.
float InputManager::GetAxis(std::string_view name, bool raw) {
  if (IsSimulated()) {
    auto it = simulateAxis.find(name);
    return it == simulateAxis.end() ? 0.0f : it->second.value;
  }
  auto* input = PlatformInput();
  if (!input) return 0;
  return raw ? input->GetAxisRaw(name) : input->GetAxis(name);
}

bool InputManager::GetButton(std::string_view name) {
  if (IsSimulated()) {
    const auto* b = FindButton(name);
    return b && b->pressed;
  }
  auto* input = PlatformInput();
  if (!input) return false;
  // Once a setting manager exists, its keys replace the platform's named buttons: an unmapped name
  // becomes Key::None and is not looked up as a platform button.
  if (HasInputSetting()) return input->GetKey(GetInputKeyCode(name));
  return input->GetButton(name);
}

bool InputManager::GetButtonDown(std::string_view name) {
  if (IsSimulated()) {
    const auto* b = FindButton(name);
    // A press stamped in frame 10 reads as down throughout frame 11 and no longer in frame 12,
    // whatever order components update in. The initial -5 matches no frame counted from 0.
    return b && b->lastPressedFrame == CurrentFrame() - 1;
  }
  auto* input = PlatformInput();
  if (!input) return false;
  if (HasInputSetting()) return input->GetKeyDown(GetInputKeyCode(name));
  return input->GetButtonDown(name);
}

bool InputManager::GetButtonUp(std::string_view name) {
  if (IsSimulated()) {
    const auto* b = FindButton(name);
    return b && b->releasedFrame == CurrentFrame() - 1;
  }
  auto* input = PlatformInput();
  if (!input) return false;
  if (HasInputSetting()) return input->GetKeyUp(GetInputKeyCode(name));
  return input->GetButtonUp(name);
}

void InputManager::SetButtonDown(std::string_view name) {
  SimulateButton& b = ButtonMadeOnDemand(name);
  // A repeated press while held must not renew the stamp, or the button would read as newly
  // pressed again.
  if (b.pressed) return;
  b.pressed = true;
  b.lastPressedFrame = CurrentFrame();
}

void InputManager::SetButtonUp(std::string_view name) {
  SimulateButton& b = ButtonMadeOnDemand(name);
  b.pressed = false;
  b.releasedFrame = CurrentFrame();
}

void InputManager::SetAxis(std::string_view name, float value) {
  auto it = simulateAxis.find(name);
  if (it == simulateAxis.end()) it = simulateAxis.emplace(std::string(name), SimulateAxis{}).first;
  it->second.value = value;
}

platform::scene::Vec2 InputManager::MousePosition() {
  auto* input = PlatformInput();
  return input ? input->MousePosition() : platform::scene::Vec2{};
}

bool InputManager::HasInputSetting() { return InputSettingManager::Singleton != nullptr; }

platform::input::KeyCode InputManager::GetInputKeyCode(std::string_view name) {
  auto* manager = InputSettingManager::Singleton;
  if (!manager) return platform::input::Key::None;
  auto it = manager->Settings.find(name);
  return it == manager->Settings.end() ? platform::input::Key::None : it->second;
}

}  // namespace qelvar::util
