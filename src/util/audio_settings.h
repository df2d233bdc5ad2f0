#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/audio/audio_system.h"
#include "platform/audio/fwd.h"
#include "platform/core/fwd.h"
#include "platform/core/random.h"
#include "platform/scene/component.h"
#include "platform/scene/fwd.h"
#include "platform/widgets/fwd.h"

namespace qelvar::util {

namespace core = platform::core;
namespace scene = platform::scene;

enum class AudioComponentSettingType : std::int32_t { MASTER = 0, BGM = 1, SFX = 2, AMBIENT = 3, OTHER = 4 };

// One sound channel; its choices live in the preferences under the two prefixes and its id.
class AudioSetting {
 public:
  static constexpr const char* KeyVolumeOnPrefix = "SETTING_VOLUME_ON_";
  static constexpr const char* KeyVolumeLevelPrefix = "SETTING_VOLUME_LEVEL_";

  AudioSetting() = default;
  explicit AudioSetting(std::string id) : id(std::move(id)) {}
  std::string id;

  std::string KeyVolumeOn() const { return KeyVolumeOnPrefix + id; }
  std::string KeyVolumeLevel() const { return KeyVolumeLevelPrefix + id; }
  // Read and written straight in the preferences; every write saves them.
  bool IsOn() const;
  void SetIsOn(bool isOn) const;
  // 0 while the channel is off.
  float Level() const;
  void SetLevel(float level) const;
};

// The one audio manager of a run: the known channels and their stored choices. Each channel's
// volume stands alone (the master channel does not scale the others).
class AudioManager : public scene::Component {
 public:
  static AudioManager* Singleton;
  // Where the choices are kept: this manager's, else the program's default set.
  core::Preferences* preferences = nullptr;
  static core::Preferences* defaultPreferences;

  AudioSetting masterVolumeSetting{"MASTER"};
  AudioSetting bgmVolumeSetting{"BGM"};
  AudioSetting sfxVolumeSetting{"SFX"};
  AudioSetting ambientVolumeSetting{"AMBIENT"};
  std::vector<AudioSetting> otherVolumeSettings;
  std::map<std::string, AudioSetting> VolumeSettings;

  void SetVolumeIsOn(const std::string& id, bool isOn);
  bool GetVolumeIsOn(const std::string& id) const;
  void SetVolumeLevel(const std::string& id, float level);
  // 0 in a headless run, for an unknown channel, or for a channel that is off.
  float GetVolumeLevel(const std::string& id) const;

  // The preferences in use (null when none were given: choices are then not kept).
  static core::Preferences* Preferences();

  void Awake() override;
  void OnDestroy() override;
  void Read(scene::JsonReader& reader);
};

// The channel a component works on, by type; OTHER names it with otherSettingId.
class AudioComponent : public scene::Component {
 public:
  AudioComponentSettingType type = AudioComponentSettingType::MASTER;
  std::string otherSettingId;
  std::string SettingId() const;

 protected:
  // The live manager; a missing one is reported once and reads as off.
  AudioManager* Manager() const;
  bool IsOn() const;
  float Level() const;
  void ReadAudioComponent(scene::JsonReader& reader);
};

// Switches a channel with the toggle on its object.
class AudioToggle : public AudioComponent {
 public:
  void Awake() override;
  void OnEnable() override;
  void Read(scene::JsonReader& reader) { ReadAudioComponent(reader); }

 private:
  platform::widgets::Toggle* toggle_ = nullptr;
};

// Sets a channel's level with the slider on its object (0 to 1). Moving it does not switch the
// channel on; showing a muted channel at 0 does not overwrite its stored level.
class AudioSlider : public AudioComponent {
 public:
  void Awake() override;
  void OnEnable() override;
  void Read(scene::JsonReader& reader) { ReadAudioComponent(reader); }

 private:
  platform::widgets::Slider* slider_ = nullptr;
};

// Plays clips with a channel's volume and keeps a playing sound at that volume every frame.
class AudioSourceSetter : public AudioComponent {
 public:
  enum class PlayMode : std::int32_t { PlayClipAtAudioSource = 0, PlayClipAtPoint = 1 };
  PlayMode playMode = PlayMode::PlayClipAtAudioSource;
  bool playOnAwake = true;
  std::vector<platform::audio::AudioClip> randomClips;
  std::vector<std::string> randomClipIds;  // loaded into randomClips at creation
  core::RandomSource random;               // scenery draws, apart from the game's rules

  void Play();
  platform::audio::SoundSource* Source() const { return source_; }

  void Awake() override;
  void Update(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);

 private:
  platform::audio::SoundSource* source_ = nullptr;
};

// Registers "AudioManager", "AudioToggle", "AudioSlider" and "AudioSourceSetter". Idempotent.
void RegisterAudioSettingComponents();

}  // namespace qelvar::util
