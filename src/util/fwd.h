#pragma once
// The types of util's engine half, named for headers that only point at them.

namespace qelvar::util {

class AudioManager;
class AudioSetting;
class FollowCamera;
class InputManager;
class InputSettingManager;

}  // namespace qelvar::util
