/*
 * Loads a list of named keys and, on Awake, turns it into the lookup map that InputManager reads
 * through Singleton.
 */
#include "util/input_setting_manager.h"

#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "util/input_manager.h"

namespace qelvar::util {

InputSettingManager* InputSettingManager::Singleton = nullptr;

void InputSettingManager::Awake() {
  InputManager::UseWorld(World());
  // The duplicate leaves before it touches Singleton, so the first manager's keys stay in force.
  if (Singleton && Singleton != this) {
    World().Destroy(Object());
    return;
  }
  Singleton = this;
  World().DontDestroyOnLoad(Object());
  Settings.clear();
  for (const auto& s : settings) Settings[s.keyName] = s.keyCode;  // a later entry replaces
}

void InputSettingManager::OnDestroy() {
  // A destroyed duplicate must not clear the pointer to the first manager.
  if (Singleton == this) Singleton = nullptr;
}

void InputSettingManager::Read(platform::scene::JsonReader& r) {
  for (auto& item : r.Items("settings")) {
    InputSetting s;
    s.keyName = item.String("keyName");
    // A leading quote in the raw JSON tells a key name from a number.
    if (item.Has("keyCode") && item.RawJson("keyCode").front() == '"') {
      std::string name = item.String("keyCode");
      s.keyCode = platform::input::KeyFromName(name);
      if (s.keyCode == platform::input::Key::None) item.Error("keyCode", "no key '" + name + "'");
    } else {
      s.keyCode = item.Int("keyCode", platform::input::Key::None);
    }
    settings.push_back(std::move(s));
  }
}

}  // namespace qelvar::util
