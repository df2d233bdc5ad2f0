/*
 * Stores an on/off choice and a level for each sound channel and applies them to widgets and
 * playing sounds. A component turns its channel type into an id, asks the live manager for that
 * id, and the manager's map leads to a setting that reads or writes the preferences. No level is
 * cached on the way, so a slider move is picked up by a playing source at its next Update. The
 * manager's Awake fills the map, and until then lookups by id find nothing.
 */
#include "util/audio_settings.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/sound_source.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/slider.h"
#include "platform/widgets/toggle.h"

namespace qelvar::util {
namespace {

// NaN would pass through clamp unchanged, so non-finite levels become 0 first; 1.7 becomes 1.
float CleanLevel(float level) { return std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f; }

// The caller owns the flag, so each flag allows one message per run, however many calls share it.
void WarnOnce(bool& warned, const std::string& text) {
  if (warned) return;
  warned = true;
  core::LogWarning(text);
}

bool g_warnedNoPreferences = false;
bool g_warnedNoManager = false;

}  // namespace

AudioManager* AudioManager::Singleton = nullptr;
core::Preferences* AudioManager::defaultPreferences = nullptr;

// --- AudioSetting

bool AudioSetting::IsOn() const {
  core::Preferences* prefs = AudioManager::Preferences();
  // A channel with nothing stored, or with no preferences at all, counts as on.
  return !prefs || prefs->GetInt(KeyVolumeOn(), 1) != 0;
}

void AudioSetting::SetIsOn(bool isOn) const {
  core::Preferences* prefs = AudioManager::Preferences();
  if (!prefs) return WarnOnce(g_warnedNoPreferences, "Audio settings have no preferences to be kept in");
  prefs->SetInt(KeyVolumeOn(), isOn ? 1 : 0);
  prefs->Save();
}

float AudioSetting::Level() const {
  // The stored level is left alone while the channel is off, so switching it on again brings back
  // the old volume.
  if (!IsOn()) return 0;
  core::Preferences* prefs = AudioManager::Preferences();
  return prefs ? CleanLevel(prefs->GetFloat(KeyVolumeLevel(), 1)) : 1;
}

void AudioSetting::SetLevel(float level) const {
  core::Preferences* prefs = AudioManager::Preferences();
  if (!prefs) return WarnOnce(g_warnedNoPreferences, "Audio settings have no preferences to be kept in");
  prefs->SetFloat(KeyVolumeLevel(), CleanLevel(level));
  prefs->Save();
}

// --- AudioManager

core::Preferences* AudioManager::Preferences() {
  if (Singleton && Singleton->preferences) return Singleton->preferences;
  return defaultPreferences;
}

// Makes the first manager the shared one, lets it outlive scene changes and indexes its channels
// by id. The map holds copies, so a channel field changed after this is not seen by lookups.
void AudioManager::Awake() {
  if (Singleton && Singleton != this) {
    // The first manager stays; the one a later scene brings removes itself.
    World().Destroy(Object());
    return;
  }
  Singleton = this;
  scene::SceneObject* top = &Object();
  while (top->Parent()) top = top->Parent();
  // The topmost ancestor is kept rather than this object, since a child would go when its parent
  // is destroyed.
  World().DontDestroyOnLoad(*top);
  VolumeSettings.clear();
  for (const AudioSetting* s : {&masterVolumeSetting, &bgmVolumeSetting, &sfxVolumeSetting, &ambientVolumeSetting})
    VolumeSettings[s->id] = *s;
  for (const AudioSetting& s : otherVolumeSettings) VolumeSettings[s.id] = s;
}

void AudioManager::OnDestroy() {
  // A surplus manager is destroyed too, and must not clear the pointer to the one that stayed.
  if (Singleton == this) Singleton = nullptr;
}

void AudioManager::SetVolumeIsOn(const std::string& id, bool isOn) {
  if (auto it = VolumeSettings.find(id); it != VolumeSettings.end()) it->second.SetIsOn(isOn);
}

bool AudioManager::GetVolumeIsOn(const std::string& id) const {
  auto it = VolumeSettings.find(id);
  // An unknown id reads as off, whereas a known channel with nothing stored reads as on.
  return it != VolumeSettings.end() && it->second.IsOn();
}

void AudioManager::SetVolumeLevel(const std::string& id, float level) {
  if (auto it = VolumeSettings.find(id); it != VolumeSettings.end()) it->second.SetLevel(level);
}

float AudioManager::GetVolumeLevel(const std::string& id) const {
  if (platform::audio::IsHeadlessRun()) return 0;
  auto it = VolumeSettings.find(id);
  return it == VolumeSettings.end() ? 0 : it->second.Level();
}

void AudioManager::Read(scene::JsonReader& reader) {
  for (const std::string& id : reader.StringList("otherVolumeSettings")) otherVolumeSettings.emplace_back(id);
}

// --- AudioComponent

AudioManager* AudioComponent::Manager() const {
  if (!AudioManager::Singleton)
    WarnOnce(g_warnedNoManager, "No AudioManager in the scene: audio settings read as off");
  return AudioManager::Singleton;
}

std::string AudioComponent::SettingId() const {
  // Reads the pointer directly rather than through Manager(), so finding an id logs no warning;
  // without a manager the built-in ids are used.
  AudioManager* m = AudioManager::Singleton;
  switch (type) {
    case AudioComponentSettingType::MASTER: return m ? m->masterVolumeSetting.id : "MASTER";
    case AudioComponentSettingType::BGM: return m ? m->bgmVolumeSetting.id : "BGM";
    case AudioComponentSettingType::SFX: return m ? m->sfxVolumeSetting.id : "SFX";
    case AudioComponentSettingType::AMBIENT: return m ? m->ambientVolumeSetting.id : "AMBIENT";
    default: return otherSettingId;
  }
}

bool AudioComponent::IsOn() const {
  AudioManager* m = Manager();
  return m && m->GetVolumeIsOn(SettingId());
}

float AudioComponent::Level() const {
  AudioManager* m = Manager();
  return m ? m->GetVolumeLevel(SettingId()) : 0;
}

void AudioComponent::ReadAudioComponent(scene::JsonReader& reader) {
  // "channel", since "type" names the component itself in a screen file.
  std::string t = reader.String("channel", "MASTER");
  if (t == "MASTER") {
    type = AudioComponentSettingType::MASTER;
  } else if (t == "BGM") {
    type = AudioComponentSettingType::BGM;
  } else if (t == "SFX") {
    type = AudioComponentSettingType::SFX;
  } else if (t == "AMBIENT") {
    type = AudioComponentSettingType::AMBIENT;
  } else if (t == "OTHER") {
    type = AudioComponentSettingType::OTHER;
  } else {
    // The type keeps its earlier value after an unknown channel name.
    reader.Error("channel", "unknown value '" + t + "'");
  }
  otherSettingId = reader.String("otherSettingId", otherSettingId);
}

// --- AudioToggle

void AudioToggle::Awake() {
  toggle_ = Object().GetComponent<platform::widgets::Toggle>();
  if (!toggle_) return;
  // Detaching first leaves one handler even if Awake runs again.
  toggle_->onValueChanged.Detach(this);
  toggle_->onValueChanged.Attach(this, [this](bool isOn) {
    // Manager and id are looked up at each change, so the handler holds no manager pointer that
    // could go stale.
    if (AudioManager* m = Manager()) m->SetVolumeIsOn(SettingId(), isOn);
  });
  OnEnable();
}

void AudioToggle::OnEnable() {
  if (toggle_) toggle_->SetIsOnWithoutNotify(IsOn());
}

// --- AudioSlider

void AudioSlider::Awake() {
  slider_ = Object().GetComponent<platform::widgets::Slider>();
  if (!slider_) return;
  slider_->onValueChanged.Detach(this);
  // The range is set while no handler is attached, so a value change it may cause is not written
  // to the preferences.
  slider_->SetRange(0, 1);
  slider_->onValueChanged.Attach(this, [this](float value) {
    if (AudioManager* m = Manager()) m->SetVolumeLevel(SettingId(), value);
  });
  OnEnable();
}

void AudioSlider::OnEnable() {
  // Without notifying: a muted channel shows 0 but keeps the level it will come back to.
  if (slider_) slider_->SetValueWithoutNotify(Level());
}

// --- AudioSourceSetter

void AudioSourceSetter::Awake() {
  // Clips already placed in the list win over the ids. With no audio system the list stays empty,
  // and Play falls back to the source's own clip.
  if (randomClips.empty() && !randomClipIds.empty())
    if (auto* system = platform::audio::AudioSystem::Current())
      for (const std::string& id : randomClipIds) randomClips.push_back(system->LoadClip(id));
  if (playMode == PlayMode::PlayClipAtAudioSource) {
    source_ = Object().GetComponent<platform::audio::SoundSource>();
    if (!source_) source_ = &Object().AddComponent<platform::audio::SoundSource>();
    source_->Stop();
  }
  // Comes last, because Play needs the clips and the source prepared above.
  if (playOnAwake) Play();
}

// Picks a random clip, else the one already on the source, and starts it at the channel's current
// level. With neither it does nothing.
void AudioSourceSetter::Play() {
  platform::audio::AudioClip clip;
  // With three clips the index must be 0 to 2, so this relies on Range leaving out its upper
  // bound.
  if (!randomClips.empty()) clip = randomClips[static_cast<std::size_t>(random.Range(0, static_cast<int32_t>(randomClips.size())))];
  if (clip.IsEmpty() && source_) clip = source_->clip;
  if (clip.IsEmpty()) return;
  float volume = Level();
  // A sound played at a point gets its volume once, here; Update adjusts only the component's own
  // source.
  if (playMode == PlayMode::PlayClipAtPoint) {
    platform::audio::PlayClipAtPoint(clip, Object().WorldPosition(), volume);
    return;
  }
  if (!source_) return;
  source_->clip = clip;
  source_->volume = volume;
  source_->Play();
}

void AudioSourceSetter::Update(const scene::FrameTime&) {
  if (playMode == PlayMode::PlayClipAtAudioSource && source_) source_->SetVolume(Level());
}

void AudioSourceSetter::Read(scene::JsonReader& reader) {
  ReadAudioComponent(reader);
  std::string mode = reader.String("playMode", "PlayClipAtAudioSource");
  if (mode == "PlayClipAtPoint") {
    playMode = PlayMode::PlayClipAtPoint;
  } else if (mode != "PlayClipAtAudioSource") {
    // An unknown mode is reported and playMode keeps its value, as it also does for
    // "PlayClipAtAudioSource".
    reader.Error("playMode", "unknown value '" + mode + "'");
  }
  playOnAwake = reader.Bool("playOnAwake", playOnAwake);
  // Only the ids are stored here; Awake loads them, so reading has to come before it.
  randomClipIds = reader.StringList("randomClips");
}

// The strings are the type names by which the registry knows these components.
void RegisterAudioSettingComponents() {
  using scene::ComponentRegistry;
  ComponentRegistry::Register<AudioManager>("AudioManager");
  ComponentRegistry::Register<AudioToggle>("AudioToggle");
  ComponentRegistry::Register<AudioSlider>("AudioSlider");
  ComponentRegistry::Register<AudioSourceSetter>("AudioSourceSetter");
}

}  // namespace qelvar::util
