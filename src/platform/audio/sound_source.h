#pragma once

#include <string>

#include "platform/audio/audio_system.h"
#include "platform/scene/component.h"
#include "platform/scene/fwd.h"
#include "platform/scene/vec3.h"

namespace qelvar::platform::audio {

// Plays a clip on its object; stops when disabled or destroyed. Without an audio device it
// keeps its settings and plays nothing.
class SoundSource : public scene::Component {
 public:
  AudioClip clip;
  std::string clipId;  // loaded into `clip` at creation when set
  float volume = 1;
  bool loop = false;
  bool playOnAwake = false;

  void Play();
  void Stop();
  bool IsPlaying() const;
  // Applies to the sound already playing too.
  void SetVolume(float value);
  int PlayCount() const { return playCount_; }

  void Awake() override;
  void OnDisable() override { Stop(); }
  void OnDestroy() override { Stop(); }
  void Read(scene::JsonReader& reader);

 private:
  int voice_ = -1;
  AudioClip playing_;
  int playCount_ = 0;
};

// A one-shot sound at a world point (the mix has no positional panning yet: the point only
// identifies the sound). Nothing happens without a clip or an audio system.
void PlayClipAtPoint(const AudioClip& clip, scene::Vec3 position, float volume);

// Registers "SoundSource" for scene files. Idempotent.
void RegisterAudioComponents();

}  // namespace qelvar::platform::audio
