/*
 * Lets a scene object play one clip at a time through the current AudioSystem. Play stores the
 * voice number and a copy of the clip, and the other methods act on the voice only while IsPlaying
 * confirms that pair.
 */
#include "platform/audio/sound_source.h"

#include "platform/scene/component_registry.h"
#include "platform/scene/json_reader.h"

namespace qelvar::platform::audio {

void SoundSource::Awake() {
  // A clip already assigned wins over clipId, and loading comes before playOnAwake needs it.
  if (!clipId.empty() && clip.IsEmpty())
    if (AudioSystem* system = AudioSystem::Current()) clip = system->LoadClip(clipId);
  if (playOnAwake) Play();
}

void SoundSource::Play() {
  // Ends the earlier sound first, since voice_ can hold only one number.
  Stop();
  ++playCount_;
  AudioSystem* system = AudioSystem::Current();
  if (!system || clip.IsEmpty()) return;
  voice_ = system->Play(clip, volume, loop);
  // A copy, so that the voice is still recognized after `clip` is changed.
  playing_ = clip;
}

void SoundSource::Stop() {
  AudioSystem* system = AudioSystem::Current();
  if (system && system->IsPlaying(voice_, playing_)) system->Stop(voice_);
  voice_ = -1;
  playing_ = {};
}

bool SoundSource::IsPlaying() const {
  AudioSystem* system = AudioSystem::Current();
  return system && system->IsPlaying(voice_, playing_);
}

void SoundSource::SetVolume(float value) {
  // Stored even when nothing plays, for the next Play to use.
  volume = value;
  AudioSystem* system = AudioSystem::Current();
  // Only while the voice still plays our clip: it may have been reused by another sound.
  if (system && system->IsPlaying(voice_, playing_)) system->SetVolume(voice_, volume);
}

void SoundSource::Read(scene::JsonReader& reader) {
  // The current values serve as fallbacks.
  clipId = reader.String("clip", clipId);
  volume = reader.Float("volume", volume);
  loop = reader.Bool("loop", loop);
  playOnAwake = reader.Bool("playOnAwake", playOnAwake);
}

void PlayClipAtPoint(const AudioClip& clip, scene::Vec3, float volume) {
  if (clip.IsEmpty()) return;
  if (AudioSystem* system = AudioSystem::Current()) system->PlayOneShot(clip, volume);
}

void RegisterAudioComponents() { scene::ComponentRegistry::Register<SoundSource>("SoundSource"); }

}  // namespace qelvar::platform::audio
