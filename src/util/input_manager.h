#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/input/fwd.h"
#include "platform/input/key_code.h"
#include "platform/scene/fwd.h"
#include "platform/scene/vec3.h"

namespace qelvar::util {

struct SimulateButton {
  int32_t lastPressedFrame = -5;
  int32_t releasedFrame = -5;
  bool pressed = false;
};

struct SimulateAxis {
  float value = 0;
};

// Named buttons and axes read one way on every device: on a desktop from the
// platform's input (or keys mapped by name in the InputSettingManager), on a phone
// from the simulated buttons and axes that on-screen controls write.
class InputManager {
 public:
  static std::map<std::string, SimulateButton, std::less<>> simulateInputs;
  static std::map<std::string, SimulateAxis, std::less<>> simulateAxis;
  static bool useMobileInputOnNonMobile;

  // The world whose input and frame count are read. The components of this module
  // call it when they wake; it lets go by itself when that world ends.
  static void UseWorld(platform::scene::World& world);
  static platform::scene::World* CurrentWorld();

  // On a mobile platform, or when useMobileInputOnNonMobile is set.
  static bool IsSimulated();
  static float GetAxis(std::string_view name, bool raw);
  static bool GetButton(std::string_view name);
  static bool GetButtonDown(std::string_view name);
  static bool GetButtonUp(std::string_view name);
  static void SetButtonDown(std::string_view name);
  static void SetButtonUp(std::string_view name);
  static void SetAxisPositive(std::string_view name) { SetAxis(name, 1); }
  static void SetAxisNegative(std::string_view name) { SetAxis(name, -1); }
  static void SetAxisZero(std::string_view name) { SetAxis(name, 0); }
  static void SetAxis(std::string_view name, float value);
  static platform::scene::Vec2 MousePosition();
  static bool HasInputSetting();
  static platform::input::KeyCode GetInputKeyCode(std::string_view name);

 private:
  static int32_t CurrentFrame();
  static platform::input::Input* PlatformInput();
};

}  // namespace qelvar::util
