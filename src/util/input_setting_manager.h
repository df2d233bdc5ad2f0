#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/input/key_code.h"
#include "platform/scene/component.h"
#include "platform/scene/fwd.h"

namespace qelvar::util {

struct InputSetting {
  std::string keyName;
  platform::input::KeyCode keyCode = platform::input::Key::None;
};

// Keys mapped by name for InputManager. One per run: a second one destroys its own
// object; the first survives scene loads.
class InputSettingManager : public platform::scene::Component {
 public:
  static InputSettingManager* Singleton;

  std::vector<InputSetting> settings;
  std::map<std::string, platform::input::KeyCode, std::less<>> Settings;

  void Awake() override;
  void OnDestroy() override;
  // "settings": [{"keyName": "Attack", "keyCode": "Space"}] (a key name or a key code number).
  void Read(platform::scene::JsonReader& reader);
};

}  // namespace qelvar::util
